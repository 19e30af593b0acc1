/*
 * Converts between binary data and Z85 text by treating each group as one big-endian 32-bit number
 * written as five base-85 digits. Both directions check the length first, so the loops can read
 * whole groups, and empty input gives empty output.
 */
#include "support/z85.hpp"

#include <array>

namespace korvandel::z85 {
namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

constexpr std::array<int, 256> decoder_table() {
  std::array<int, 256> table{};
  // Zero is a real digit, so -1 marks the bytes outside the alphabet.
  for (auto& v : table) v = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  return table;
}
constexpr auto decoder = decoder_table();

}  // namespace

result<std::string> encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return fail("Z85 input length must be a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char chunk[5];
    // Remainders come out least significant first, so the chunk is filled from its end: 00 00 00
    // 55 is 85 and gives "00010".
    for (int j = 4; j >= 0; --j) {
      chunk[j] = alphabet[value % 85];
      value /= 85;
    }
    out.append(chunk, 5);
  }
  return out;
}

result<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 5 != 0) return fail("Z85 input length must be a multiple of 5");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    // Five digits reach 85^5 - 1 = 4437053124, more than 32 bits hold. The wider type keeps
    // "#####" from wrapping, so the range check can reject it.
    std::uint64_t value = 0;
    for (std::size_t j = 0; j < 5; ++j) {
      const int digit = decoder[static_cast<unsigned char>(text[i + j])];
      if (digit < 0) return fail("invalid Z85 character at offset " + std::to_string(i + j));
      value = value * 85 + static_cast<std::uint64_t>(digit);
    }
    if (value > 0xFFFFFFFFu) return fail("Z85 group at offset " + std::to_string(i) + " is out of range");
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
  return out;
}

}  // namespace korvandel::z85
