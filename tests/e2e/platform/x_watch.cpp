/*
 * Asks the X server about windows over connections opened here, apart from the one GTK uses. Both
 * waits select their events and sync, look at the present state, and sleep in poll() on the
 * connection's socket between looks, within one 30 s deadline. The property watch keeps its
 * connection for its lifetime, while the grab test and the popup wait open one for each call and
 * close it before they return.
 */
#include "x_watch.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace korvandel::platform::layer_test {

// Defined here so that the header needs no Xlib types.
struct x_property_watch::connection {
  Display* display = nullptr;
  Window window = 0;
};

// Without a display the object still exists with a null `display`: values() then answers an empty
// list and wait() false at once.
x_property_watch::x_property_watch(const std::string& window) : x_(std::make_unique<connection>()) {
  x_->display = XOpenDisplay(nullptr);
  // Base 0 lets the prefix choose: "0x2000003" is read as hexadecimal, plain digits as decimal.
  x_->window = static_cast<Window>(std::strtoul(window.c_str(), nullptr, 0));
  if (!x_->display) return;
  XSelectInput(x_->display, x_->window, PropertyChangeMask);
  // Selected once the server has answered: no change after this is missed.
  XSync(x_->display, False);
}

// Has to stand where `connection` is complete, because the unique_ptr deletes it.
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
  // The length 1024 counts 32-bit units. A property the window does not have is still Success,
  // with format 0 and no items, so the answer is an empty list.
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
      // Undoes the sign extension: where long has 64 bits, an item 0xffffffff arrives with all 64
      // bits set and is written as 4294967295.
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
      // XPending comes before poll() because Xlib may already have read events into its own queue;
      // the socket would then stay silent while a change waits here.
      while (!changed && XPending(x_->display)) {
        XEvent event;
        XNextEvent(x_->display, &event);
        changed = event.type == PropertyNotify && event.xproperty.atom == name;
      }
      if (changed) break;
      // Worked out anew each time, so changes of other properties do not extend the 30 s.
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
  // The attempt is the test: the server answers AlreadyGrabbed while another client holds the
  // pointer. A grab that succeeds is given back at once.
  int status = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                            None, None, CurrentTime);
  if (status == GrabSuccess) XUngrabPointer(display, CurrentTime);
  XCloseDisplay(display);
  return status == AlreadyGrabbed;
}

namespace {

// The shown popups: children of the root that the window manager does not handle and that
// can be seen (GTK's input-only helpers cannot).
std::vector<x_rect> shown_popups(Display* display) {
  std::vector<x_rect> found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, children[i], &a)) continue;
    if (a.override_redirect && a.map_state == IsViewable && a.c_class == InputOutput) {
      // Positions are relative to the parent, which is the root here, so they are root coordinates
      // already.
      found.push_back({a.x, a.y, a.width, a.height});
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

std::optional<x_rect> x_wait_popup(const std::function<bool(const x_rect&)>& match) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::optional<x_rect> shown;
  while (!shown) {
    for (const auto& r : shown_popups(display)) {
      // No break: XQueryTree lists children from bottom to top, so the topmost match is the one
      // kept.
      if (match(r)) shown = r;
    }
    if (shown) break;
    // The next change below the root.
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{ConnectionNumber(display), POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
  }
  XCloseDisplay(display);
  return shown;
}

}  // namespace korvandel::platform::layer_test
