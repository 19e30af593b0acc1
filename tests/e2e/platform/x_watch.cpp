#include "x_watch.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace korvandel::platform::layer_test {

struct x_property_watch::connection {
  Display* display = nullptr;
  Window window = 0;
};

x_property_watch::x_property_watch(const std::string& window) : x_(std::make_unique<connection>()) {
  x_->display = XOpenDisplay(nullptr);
  x_->window = static_cast<Window>(std::strtoul(window.c_str(), nullptr, 0));
  if (!x_->display) return;
  XSelectInput(x_->display, x_->window, PropertyChangeMask);
  // Selected once the server has answered: no change after this is missed.
  XSync(x_->display, False);
}

x_property_watch::~x_property_watch() {
  if (x_->display) XCloseDisplay(x_->display);
}

std::vector<std::string> x_property_watch::values(const std::string& property) {
  std::vector<std::string> names;
  if (!x_->display) return names;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  Atom name = XInternAtom(x_->display, property.c_str(), False);
  if (XGetWindowProperty(x_->display, x_->window, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &left,
                         &data) != Success) {
    return names;
  }
  // Items of format 32 arrive as longs, sign-extended.
  auto* list = reinterpret_cast<unsigned long*>(data);
  for (unsigned long i = 0; format == 32 && i < count; ++i) {
    if (type == XA_ATOM) {
      char* text = XGetAtomName(x_->display, list[i]);
      names.emplace_back(text ? text : "");
      if (text) XFree(text);
    } else {
      names.push_back(std::to_string(list[i] & 0xffffffffUL));
    }
  }
  if (data) XFree(data);
  return names;
}

bool x_property_watch::wait(const std::string& property,
                            const std::function<bool(const std::vector<std::string>&)>& done) {
  if (!x_->display) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  Atom name = XInternAtom(x_->display, property.c_str(), False);
  while (!done(values(property))) {
    // The next change of this property.
    for (bool changed = false; !changed;) {
      while (!changed && XPending(x_->display)) {
        XEvent event;
        XNextEvent(x_->display, &event);
        changed = event.type == PropertyNotify && event.xproperty.atom == name;
      }
      if (changed) break;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{ConnectionNumber(x_->display), POLLIN, 0};
      if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
    }
  }
  return true;
}

bool x_pointer_grabbed() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  int status = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                            None, None, CurrentTime);
  if (status == GrabSuccess) XUngrabPointer(display, CurrentTime);
  XCloseDisplay(display);
  return status == AlreadyGrabbed;
}

}  // namespace korvandel::platform::layer_test
