#pragma once
// The `path` command set: path arithmetic and the well-known directories.
#include "app/command_set.hpp"
#include "commands/path/base_directories.hpp"

namespace korvandel::commands::path {

// The set, reading the base directories from the running process.
[[nodiscard]] korvandel::app::command_set command_set();
// The same with the base directories taken from `sources` (tests).
[[nodiscard]] korvandel::app::command_set command_set(directory_sources sources);

}  // namespace korvandel::commands::path
