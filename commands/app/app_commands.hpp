#pragma once
// The `app` command set: facts about the application, and the application-wide actions.
// `register_listener` and `remove_listener` are deliberately not handled: the dispatcher
// answers them with its "Command ... not found" text.
#include <array>
#include <string_view>

#include "app/command_set.hpp"

namespace korvandel::commands::app {

// The version of the bridge and command layer.
inline constexpr std::string_view bridge_version = "2.11.5";
// Listed commands the set declines.
inline constexpr std::array<std::string_view, 2> declined{"register_listener", "remove_listener"};

[[nodiscard]] korvandel::app::command_set command_set();

}  // namespace korvandel::commands::app
