#pragma once
// Z85 (ZeroMQ RFC 32): four bytes become five printable characters.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::z85 {

// The input length must be a multiple of 4.
result<std::string> encode(std::span<const std::uint8_t> bytes);
// The input length must be a multiple of 5 and use only the Z85 alphabet.
result<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace korvandel::z85
