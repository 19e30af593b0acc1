#pragma once
// The commands of the `menu` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::menu {

// The set's name as it appears in command keys ("plugin:menu|<command>").
inline constexpr std::string_view name = "menu";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "core:menu";

inline constexpr std::array<std::string_view, 22> commands{
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp",
    "is_checked",
    "set_checked",
    "set_icon",
};

}  // namespace korvandel::commands::menu
