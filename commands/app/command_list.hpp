#pragma once
// The commands of the `app` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::app {

// The set's name as it appears in command keys ("plugin:app|<command>").
inline constexpr std::string_view name = "app";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "core:app";

inline constexpr std::array<std::string_view, 15> commands{
    "name",
    "version",
    "identifier",
    "orbel_version",
    "bundle_type",
    "supports_multiple_windows",
    "register_listener",
    "remove_listener",
    "app_show",
    "app_hide",
    "default_window_icon",
    "set_app_theme",
    "set_dock_visibility",
    "fetch_data_store_identifiers",
    "remove_data_store",
};

}  // namespace korvandel::commands::app
