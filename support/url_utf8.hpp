/*
 * Converts between UTF-8 bytes and char32_t code points. Encoding picks one to four bytes by the
 * size of the value, while decoding checks the lead byte and its continuation bytes before it
 * accepts a code point. Malformed bytes don't survive a round trip: they come back as EF BF BD,
 * the encoding of U+FFFD.
 */
#pragma once
// UTF-8 conversions shared by the URL parser, the host parser and URL patterns.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvandel::url::detail {

inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

inline std::string encode_utf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

// Decodes UTF-8 into code points; each maximal invalid subsequence becomes U+FFFD, as the
// Encoding Standard's UTF-8 decoder does.
inline std::u32string decode_utf8(std::string_view in) {
  std::u32string out;
  out.reserve(in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    auto b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      out += b;
      ++i;
      continue;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xbf;
    char32_t cp = 0;
    // C0 and C1 could only start overlong forms of ASCII, and F5 upwards would pass U+10FFFF, so
    // both fall to the final branch, as do stray continuation bytes.
    if (b >= 0xc2 && b <= 0xdf) {
      need = 1;
      cp = b & 0x1f;
    } else if (b >= 0xe0 && b <= 0xef) {
      need = 2;
      cp = b & 0x0f;
      // The narrowed bounds apply to the first continuation byte only. They reject overlong forms
      // (E0 80, F0 80), surrogates (ED A0) and values above U+10FFFF (F4 90).
      if (b == 0xe0) lo = 0xa0;
      if (b == 0xed) hi = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xf0) lo = 0x90;
      if (b == 0xf4) hi = 0x8f;
    } else {
      out += 0xfffd;
      ++i;
      continue;
    }
    std::size_t j = i + 1, got = 0;
    while (got < need && j < n) {
      auto c = static_cast<unsigned char>(in[j]);
      if (got == 0 ? (c < lo || c > hi) : (c < 0x80 || c > 0xbf)) break;
      cp = (cp << 6) | (c & 0x3f);
      ++j;
      ++got;
    }
    out += got == need ? cp : char32_t{0xfffd};
    // The byte that broke the sequence is not consumed, so E2 82 41 gives U+FFFD and then 'A'.
    i = j;
  }
  return out;
}

}  // namespace korvandel::url::detail
