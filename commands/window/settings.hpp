#pragma once
// The window set's settings and the commands that change a window (create, close, resize,
// move, the flags, the cursor), which window_set.cpp adds to the set's table.
#include <vector>

#include "app/command_set.hpp"

namespace korvandel::commands::window {

[[nodiscard]] std::vector<korvandel::app::command> setting_commands();

}  // namespace korvandel::commands::window
