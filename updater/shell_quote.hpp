#pragma once
// The commands of the administrator-rights installation: shell words, the shell command that
// swaps the bundle, and the AppleScript that runs it with administrator privileges.
#include <string>
#include <string_view>

namespace korvandel::updater {

// One shell word: enclosed in single quotes, every single quote inside written as '\''.
[[nodiscard]] std::string quote_shell_word(std::string_view text);

// Run as root: gives the tree at `extracted` (unpacked by the user) to root with no group or
// other write permission, removes `bundle` recursively and, only if all that succeeded, moves
// `extracted` to `bundle`. On any failure it removes `extracted` (the user could no longer)
// and exits with status 1.
[[nodiscard]] std::string replace_bundle_command(std::string_view bundle, std::string_view extracted);

// `do shell script "<command>" with administrator privileges`, the command embedded in the
// AppleScript string literal with backslashes and double quotes escaped.
[[nodiscard]] std::string administrator_script(std::string_view shell_command);

}  // namespace korvandel::updater
