#pragma once
// The `window` command set: facts about the application's windows and the displays, the
// window actions, and the window settings. Every command runs on the worker pool and
// reaches its window on the main thread (targets.hpp).
//
// `activity_name` and `scene_identifier` belong to other platforms and are deliberately
// not handled: the dispatcher answers them with its "Command ... not found" text.
#include <array>
#include <string_view>

#include "app/command_set.hpp"

namespace korvandel::commands::window {

// Listed commands the set declines.
inline constexpr std::array<std::string_view, 2> declined{"activity_name", "scene_identifier"};

[[nodiscard]] korvandel::app::command_set command_set();

// Creates a window with its webview from the window entry under `options` (the `create`
// command; the webview set's `create_webview_window` is the same). Answers null.
[[nodiscard]] result<korvandel::app::reply> create_from_options(const korvandel::app::call& call);

}  // namespace korvandel::commands::window
