/*
 * Validates and repairs UTF-8 with ICU's U8_NEXT, after stepping over runs of ASCII that need no
 * decoding. Repair copies valid stretches whole and writes a replacement only where decoding
 * fails.
 */
#include "support/utf8.hpp"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace korvandel::utf8 {
namespace {

// Past the ASCII bytes from `i` on, eight at a time where it can.
std::int32_t skip_ascii(const std::uint8_t* s, std::int32_t i, std::int32_t length) {
  while (length - i >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, s + i, sizeof word);
    // The mask tests the top bit of all eight bytes at once, so byte order doesn't matter. On a
    // hit, the loop below finds the exact non-ASCII byte.
    if (word & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < length && s[i] < 0x80) ++i;
  return i;
}

}  // namespace

bool is_valid(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    i = skip_ascii(s, i, length);
    if (i == length) break;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

std::string lossy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  std::int32_t run = 0;  // the valid text not yet copied starts here
  while (i < length) {
    i = skip_ascii(s, i, length);
    if (i == length) break;
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      // For "a", FF, "b" this copies "a" when FF fails at index 1. `run` then becomes 2, and the
      // append after the loop adds "b".
      out.append(text.substr(static_cast<std::size_t>(run), static_cast<std::size_t>(start - run)));
      out += "\xEF\xBF\xBD";
      run = i;
    }
  }
  out.append(text.substr(static_cast<std::size_t>(run)));
  return out;
}

std::string lossy(std::string&& text) {
  if (is_valid(text)) return std::move(text);
  return lossy(std::string_view(text));
}

}  // namespace korvandel::utf8
