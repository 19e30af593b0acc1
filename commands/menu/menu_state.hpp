#pragma once
// What the menu set keeps: the application menu (the start-up menu until a page installs
// another), the menus recorded for windows, the submenus recorded as the Window and Help
// menus, the last popup, and the menu channels. Everything but the channels is read and
// changed on the main thread only.
#include <map>
#include <string>

#include "app/app_handle.hpp"
#include "commands/menu/menu_channels.hpp"
#include "commands/menu/model.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::menu {

class menu_state {
 public:
  menu_channels channels;

  object_ptr app_menu;                             // null until one is installed
  bool app_menu_shown = false;                     // drawn as the windows' menu bar
  std::map<std::string, object_ptr> window_menus;  // by window label
  object_ptr windows_menu, help_menu;              // recorded submenus
  object_ptr last_popup;                           // the menu a popup last showed

  // Takes the start-up menu as the application menu, with the Window and Help submenus it
  // names.
  void adopt(const korvandel::app::menu_bar& bar);
  // Installs `menu` (a menu object) as the application menu.
  result<void> install(const korvandel::app::app_handle& app, object_ptr menu, bool shown);
  // Installs the application menu again when `changed` is part of it, so that the change shows.
  result<void> refresh(const korvandel::app::app_handle& app, const menu_object& changed);
  // Item `id` was activated: check items with that id in the application menu or the last
  // popup change state, and the item's channel, if any, hears the id.
  void activated(const korvandel::app::app_handle& app, const std::string& id);
};

}  // namespace korvandel::commands::menu
