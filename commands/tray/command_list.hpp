#pragma once
// The commands of the `tray` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::tray {

// The set's name as it appears in command keys ("plugin:tray|<command>").
inline constexpr std::string_view name = "tray";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "core:tray";

inline constexpr std::array<std::string_view, 12> commands{
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_show_menu_on_left_click",
};

}  // namespace korvandel::commands::tray
