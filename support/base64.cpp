/*
 * Converts between bytes and padded base64 through libsodium. decode returns bad input as an error
 * naming the symbol and offset, or the length; encode has no way to report an error.
 */
#include "support/base64.hpp"

#include <sodium.h>

namespace korvandel::base64 {

namespace {

bool is_alphabet(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
}

unexpected<error> invalid_symbol(std::string_view text, std::size_t offset) {
  const auto byte = static_cast<unsigned char>(text[offset]);
  return fail("Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

result<std::vector<std::uint8_t>> decode(std::string_view text) {
  // Repeated calls are fine: sodium_init returns 1 once set up, and only a negative value means
  // failure.
  if (sodium_init() < 0) return fail("base64 decoder unavailable");
  // libsodium's decoder maps bytes above 0x7F onto alphabet values; refuse them first.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!is_alphabet(static_cast<unsigned char>(text[i]))) return invalid_symbol(text, i);
  }
  // Three bytes per full group of four symbols, plus three for a partial group: 8 symbols reserve
  // 9 bytes.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  const int rc = sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                                   sodium_base64_VARIANT_ORIGINAL);
  const std::size_t offset = end ? static_cast<std::size_t>(end - text.data()) : 0;
  // Because end is passed, libsodium does not count leftover text as a failure, so the offset is
  // checked too: "QQ==QQ==" stops at 4 and reports symbol 81.
  if (rc != 0 || offset != text.size()) {
    if (offset < text.size()) return invalid_symbol(text, offset);
    return fail(text.size() % 4 == 0 ? "Invalid last symbol or padding in base64 input."
                                     : "Invalid input length " + std::to_string(text.size()) + ".");
  }
  out.resize(length);
  return out;
}

std::string encode(std::span<const std::uint8_t> bytes) {
  // An empty result means either empty input or failed initialisation.
  if (sodium_init() < 0) return {};
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

}  // namespace korvandel::base64
