#pragma once
// The `webview` command set: the application's webviews, where they sit in their windows,
// and what can be done to one (show, hide, focus, zoom, print, close). Every command runs
// on the worker pool and reaches its webview on the main thread.
//
// `internal_toggle_devtools` is deliberately not handled: this build carries no developer
// tools, and the dispatcher answers it with its "Command ... not found" text.
#include <array>
#include <string_view>

#include "app/command_set.hpp"

namespace korvandel::commands::webview {

// Listed commands the set declines.
inline constexpr std::array<std::string_view, 1> declined{"internal_toggle_devtools"};

[[nodiscard]] korvandel::app::command_set command_set();

}  // namespace korvandel::commands::webview
