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

// The executable's directory, or, when that directory is ".../Contents/MacOS" (whole path
// components), the directory two levels above it (the ".app" directory). Whether that is a
// bundle an update may replace is for check_installable_bundle() to say.
result<std::filesystem::path> bundle_path_for(const std::filesystem::path& executable);

}  // namespace korvandel::updater
