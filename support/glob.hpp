#pragma once
// Whole-string shell-style globs: "*" any run (crossing "/"), "?" one character,
// "[...]" a class; a leading "." is not special; case-sensitive.
#include <string_view>

namespace korvandel::glob {

// False when either side holds a NUL byte: such text could never be matched whole.
[[nodiscard]] bool matches(std::string_view pattern, std::string_view text);

}  // namespace korvandel::glob
