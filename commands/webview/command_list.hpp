#pragma once
// The commands of the `webview` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::webview {

// The set's name as it appears in command keys ("plugin:webview|<command>").
inline constexpr std::string_view name = "webview";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "core:webview";

inline constexpr std::array<std::string_view, 18> commands{
    "get_all_webviews",
    "webview_position",
    "webview_size",
    "internal_toggle_devtools",
    "create_webview",
    "create_webview_window",
    "webview_close",
    "webview_show",
    "webview_hide",
    "set_webview_size",
    "set_webview_position",
    "set_webview_focus",
    "set_webview_zoom",
    "set_webview_background_color",
    "set_webview_auto_resize",
    "reparent",
    "clear_all_browsing_data",
    "print",
};

}  // namespace korvandel::commands::webview
