#include "app/menu.hpp"

#include <utility>

#include "support/ascii.hpp"

namespace korvandel::app {
namespace {

using platform::accelerator;
using platform::menu_item;
using platform::menu_role;

std::string trim(const std::string& text) { return std::string(ascii::trim(text)); }

// Standard items get ids from their role so that menu events name them.
menu_item item(std::string id, std::string_view stored, menu_role role, std::optional<accelerator> accel = {}) {
  return menu_item{std::move(id), menu_text(stored), role, std::move(accel), true, {}};
}

menu_item separator() { return menu_item{"", "", menu_role::separator, {}, true, {}}; }

menu_item submenu(std::string id, std::string title, std::vector<menu_item> children) {
  return menu_item{std::move(id), std::move(title), menu_role::submenu, {}, true, std::move(children)};
}

accelerator command(std::string key, bool shift = false, bool option = false, bool control = false) {
  return accelerator{true, shift, option, control, std::move(key)};
}

}  // namespace

std::string menu_text(std::string_view stored) {
  std::string out;
  for (char c : stored) {
    if (c != '&') out.push_back(c);
  }
  return out;
}

platform::application_menu default_menu(const std::string& app_name, const std::string& version) {
  platform::application_menu menu;
  menu.about.name = app_name;
  menu.about.version = version;
  menu.window_menu_id = std::string(window_menu_id);
  menu.help_menu_id = std::string(help_menu_id);
  menu.submenus = {
      submenu("__orbel_app_menu__", app_name,
              {
                  item("about", trim("About " + app_name), menu_role::about),
                  separator(),
                  item("services", "Services", menu_role::services),
                  separator(),
                  item("hide", trim("Hide " + app_name), menu_role::hide, command("h")),
                  item("hide_others", "Hide Others", menu_role::hide_others, command("h", false, true)),
                  separator(),
                  item("quit", trim("Quit " + app_name), menu_role::quit, command("q")),
              }),
      submenu("__orbel_file_menu__", "File",
              {item("close_window", "C&lose Window", menu_role::close_window, command("w"))}),
      submenu("__orbel_edit_menu__", "Edit",
              {
                  item("undo", "Undo", menu_role::undo, command("z")),
                  item("redo", "Redo", menu_role::redo, command("z", true)),
                  separator(),
                  item("cut", "Cu&t", menu_role::cut, command("x")),
                  item("copy", "&Copy", menu_role::copy, command("c")),
                  item("paste", "&Paste", menu_role::paste, command("v")),
                  item("select_all", "Select &All", menu_role::select_all, command("a")),
              }),
      submenu("__orbel_view_menu__", "View",
              {item("toggle_fullscreen", "Toggle Full Screen", menu_role::toggle_fullscreen,
                    command("f", false, false, true))}),
      submenu(std::string(window_menu_id), "Window",
              {
                  item("minimize", "&Minimize", menu_role::minimize, command("m")),
                  item("zoom", "Zoom", menu_role::zoom),
                  separator(),
                  item("close_window_2", "C&lose Window", menu_role::close_window, command("w")),
              }),
      submenu(std::string(help_menu_id), "Help", {}),
  };
  return menu;
}

}  // namespace korvandel::app
