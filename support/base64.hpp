#pragma once
// Standard-alphabet base64: strict decoding (padding required, no stray bits, no
// white space) and encoding.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::base64 {

result<std::vector<std::uint8_t>> decode(std::string_view text);
std::string encode(std::span<const std::uint8_t> bytes);
inline std::string encode(std::string_view text) {
  return encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace korvandel::base64
