/*
 * Ends the process on a broken property, first writing a report that frames the input with its
 * full size.
 */
#include "tests/fuzz/fault.hpp"

#include <cstdio>
#include <cstdlib>

namespace korvandel::fuzz {

void fault(std::string_view what, std::string_view input) {
  // The precision of %.*s must be an int: 5000 bytes show at most 4096.
  const int shown = static_cast<int>(input.size() < 4096 ? input.size() : 4096);
  (void)std::fprintf(stderr, "FAULT: %.*s\n--- input (%zu bytes) ---\n%.*s\n---\n", static_cast<int>(what.size()),
                     what.data(), input.size(), shown, input.data());
  std::abort();
}

}  // namespace korvandel::fuzz
