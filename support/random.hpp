#pragma once
// Randomness from the operating system's source (through libsodium).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::random {

// A failure means the system's random source is unusable; callers decide whether it is fatal.
result<std::uint32_t> u32();
result<std::vector<std::uint8_t>> bytes(std::size_t count);

}  // namespace korvandel::random
