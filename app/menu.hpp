#pragma once
// The application menu installed at start-up, the standard items' texts and keys, and the
// menu ids every menu object takes when it is made without one.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "platform/platform.hpp"
#include "support/expected.hpp"

namespace korvandel::app {

inline constexpr std::string_view window_menu_id = "__orbel_window_menu__";
inline constexpr std::string_view help_menu_id = "__orbel_help_menu__";

// Hands out menu ids for objects made without one.
using menu_id_source = std::function<std::string()>;

// The next id of the application's menu-id counter: "1", "2", ... shared by every menu the
// process makes, the start-up menu included. Any thread.
[[nodiscard]] std::string next_menu_id(const app_handle& app);

// A stored item text as shown: each single "&" (a mnemonic mark) is dropped and "&&"
// stands for one "&".
[[nodiscard]] std::string menu_text(std::string_view stored);

// The text a standard item has when none is given, as stored (with its marks): "&Copy",
// "Hide " + the application's name (blanks around the whole trimmed), ... Empty for
// separators, submenus and plain items.
[[nodiscard]] std::string standard_text(platform::menu_role role, std::string_view app_name);
// The key a standard item comes with (Command-C for Copy, F11 for Toggle Full Screen, ...).
[[nodiscard]] std::optional<platform::accelerator> standard_accelerator(platform::menu_role role);

// A menu bar together with the id of the menu object it was made from.
struct menu_bar {
  std::string id;
  platform::application_menu menu;
};

// The default menu bar for the application named `app_name`, version `version`. The menu,
// its submenus and its items take their ids from `next_id` in the order they appear (the
// menu first, then each submenu followed by its items); the Window and Help submenus have
// fixed ids.
[[nodiscard]] menu_bar default_menu(const std::string& app_name, const std::string& version,
                                    const menu_id_source& next_id);
// The same for the running application, with ids from its counter.
[[nodiscard]] menu_bar default_menu(const app_handle& app);

// Installs the default menu bar (before any window exists) and keeps it as the start-up
// menu, which the menu command set adopts. Main thread, before the loop runs.
result<void> install_default_menu(const app_handle& app);
// The menu bar install_default_menu() installed; absent when it did not run.
[[nodiscard]] std::optional<menu_bar> startup_menu(const app_handle& app);

}  // namespace korvandel::app
