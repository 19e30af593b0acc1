#pragma once
// Where the running program lives: its executable path and the bundle it belongs to.
#include <filesystem>

#include "support/expected.hpp"

namespace korvandel::updater {

// `reported` made absolute and free of "." and ".." components. Fails with an I/O error
// naming the path when the path or any of its ancestor directories is a symbolic link.
result<std::filesystem::path> checked_executable_path(const std::filesystem::path& reported);

// The running executable's path as checked_executable_path() gives it, established once
// per process at the first call; later calls return the same path or the same error.
result<std::filesystem::path> starting_executable_path();

// The executable's directory, or two levels above it when that directory's path
// contains "Contents/MacOS" (the ".app" directory).
result<std::filesystem::path> bundle_path_for(const std::filesystem::path& executable);

}  // namespace korvandel::updater
