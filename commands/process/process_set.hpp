#pragma once
// The `process` command set: `restart` relaunches the application after the exit path has
// run, `exit` ends it with a code. Both run synchronously in the request intake.
#include "app/command_set.hpp"

namespace korvandel::commands::process {

[[nodiscard]] korvandel::app::command_set command_set();

}  // namespace korvandel::commands::process
