#pragma once
// Relaunch: the application starts its bundle's executable again and ends.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "support/expected.hpp"
#include "updater/log.hpp"

namespace korvandel::updater {

// This process's command-line arguments, the program name first.
[[nodiscard]] std::vector<std::string> process_arguments();

// The program a relaunch of `executable` starts: inside a bundle (".../Contents/MacOS/x")
// the executable that the bundle's "Info.plist" names under CFBundleExecutable, read afresh
// so that a new version may rename it; otherwise `executable` itself.
[[nodiscard]] std::filesystem::path relaunch_program(const std::filesystem::path& executable);

// Starts `program` with `arguments` after the program name (which becomes `program`),
// inheriting the environment and the standard streams, without waiting for it.
result<void> start_program(const std::filesystem::path& program, std::span<const std::string> arguments);

// Starts the program of the starting executable path again with `arguments` minus the
// first, then ends this process with exit status 0 whatever happened (a failure to start
// only goes to `log` as "failed to restart app: " and the error).
[[noreturn]] void relaunch(std::span<const std::string> arguments, const log_sink& log = {});

}  // namespace korvandel::updater
