#pragma once
// The `resources` command set: closing a native resource that the page holds by id.
#include "app/command_set.hpp"

namespace korvandel::commands::resources {

[[nodiscard]] korvandel::app::command_set command_set();

}  // namespace korvandel::commands::resources
