#pragma once
// Errors of the operating system in the form the shell reports them:
// "No such file or directory (os error 2)".
#include <string>
#include <system_error>

#include "support/expected.hpp"

namespace korvandel {

[[nodiscard]] inline std::string os_error_text(const std::error_code& code) {
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

// The error for an errno value, carrying its code.
[[nodiscard]] inline unexpected<error> os_error(int number) {
  const std::error_code code(number, std::system_category());
  return fail(os_error_text(code), code);
}

// "<what>: <reason> (os error N)", carrying the code.
[[nodiscard]] inline unexpected<error> os_failure(const std::string& what, int number) {
  const std::error_code code(number, std::system_category());
  return fail(what + ": " + os_error_text(code), code);
}

}  // namespace korvandel
