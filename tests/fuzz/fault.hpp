#pragma once
// How a target reports a broken property: the fuzzer takes the abort for a crash and keeps
// the input.
#include <string_view>

namespace korvandel::fuzz {

// Prints `what` and the input (its first 4 KiB) to standard error, then aborts.
[[noreturn]] void fault(std::string_view what, std::string_view input);

}  // namespace korvandel::fuzz
