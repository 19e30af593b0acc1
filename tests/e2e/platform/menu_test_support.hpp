#pragma once
// What the menu cases share: menus described tersely, the activations seen, waiting for a
// condition on the main thread, pressing keys and clicking with xdotool, and the
// application that GTK holds (read on the main thread).
#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "layer_test_support.hpp"
#include "platform/platform.hpp"
#include "x_watch.hpp"

namespace korvandel::platform::menu_test {

using namespace std::chrono_literals;
using layer_test::driven_loop;
using layer_test::run_command;
using layer_test::x_rect;

inline const std::string title_prefix = "korvandel-layer-test-";

inline accelerator key(std::string name, bool command = true) {
  return {command, false, false, false, std::move(name)};
}

inline menu_item item(std::string id, std::optional<accelerator> accel = {}) {
  menu_item i;
  i.text = "Item " + id;
  i.id = std::move(id);
  i.accel = std::move(accel);
  return i;
}

inline menu_item submenu(std::string text, std::vector<menu_item> children) {
  menu_item s;
  s.id = text;
  s.text = std::move(text);
  s.role = menu_role::submenu;
  s.children = std::move(children);
  return s;
}

inline application_menu bar(std::vector<menu_item> submenus, bool shown = false) {
  application_menu m;
  m.submenus = std::move(submenus);
  m.shown = shown;
  return m;
}

// The ids of the items activated since the last forget(), in order.
inline std::vector<std::string> activated(driven_loop& loop) {
  std::vector<std::string> ids;
  for (const auto& e : loop.events()) {
    if (e.type == loop_event::kind::menu_activated) ids.push_back(e.label);
  }
  return ids;
}

// Asks `done` on the main thread until it holds; false when 30 s pass first.
template <class F>
bool eventually(driven_loop& loop, F done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!loop.main(done)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

inline void click(int x, int y) {
  run_command("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

inline void click_center(const x_rect& r) { click(r.x + r.width / 2, r.y + r.height / 2); }

// Presses keys on the window with that X id.
inline void press(const std::string& window, const std::string& keys) {
  run_command("xdotool key --window " + window + " " + keys);
}

inline GtkApplication* application() {
  GtkApplication* app = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    if (GtkApplication* a = gtk_window_get_application(GTK_WINDOW(w->data))) app = a;
  }
  g_list_free(windows);
  return app;
}

}  // namespace korvandel::platform::menu_test
