#pragma once
// The `menu` command set: menus, submenus and items that pages build, change, install as
// the application menu and pop up, with activations reported on the items' channels.
//
// The objects live in the calling webview's resource table and are made and changed on the
// main thread: most commands run there in the intake; `popup`, `set_as_app_menu` and
// `set_as_window_menu` run on the worker pool and hand their work to the main thread. The
// set adopts the start-up menu (app/menu.hpp) as its first application menu.
#include "app/command_set.hpp"

namespace korvandel::commands::menu {

[[nodiscard]] korvandel::app::command_set command_set();

}  // namespace korvandel::commands::menu
