#pragma once
// A failed system call as the tool reports it: what it was doing, then the system's text.
#include <string>
#include <system_error>

#include "support/expected.hpp"
#include "support/os_error.hpp"

namespace korvandel::release {

// "<what>: <reason> (os error N)", carrying the code.
[[nodiscard]] inline unexpected<error> os_failure(const std::string& what, int number) {
  const std::error_code code(number, std::system_category());
  return fail(what + ": " + os_error_text(code), code);
}

}  // namespace korvandel::release
