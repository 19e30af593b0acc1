/*
 * Scans scripts byte by byte, keeping no state between calls. script_shape() reduces a whole
 * script to its template; single_quoted_after() cuts one literal's raw text out of a script, and
 * read_single_quoted() can then decode that text. The first and the last share the check for
 * U+2028 and U+2029.
 */
#include "tests/fuzz/script_shape.hpp"

namespace korvandel::fuzz {
namespace {

// The length of a U+2028 or U+2029 at `i`, else 0.
std::size_t line_separator_at(std::string_view text, std::size_t i) {
  // In UTF-8 the two characters are E2 80 A8 and E2 80 A9; the size test keeps a cut-off sequence
  // from being read past the end.
  if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
      static_cast<unsigned char>(text[i + 1]) == 0x80 &&
      (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
    return 3;
  }
  return 0;
}

bool is_count(char c) { return (c >= '0' && c <= '9') || c == ','; }

}  // namespace

std::optional<std::string> script_shape(std::string_view script) {
  std::string shape;
  std::size_t i = 0;
  while (i < script.size()) {
    const char c = script[i];
    if (c == '\'' || c == '"') {
      shape += c;
      ++i;
      for (;;) {
        if (i >= script.size()) return std::nullopt;
        const char inner = script[i];
        if (inner == '\n' || inner == '\r' || line_separator_at(script, i) != 0) return std::nullopt;
        if (inner == '\\') {
          // The escaped character is skipped unseen, so \' does not close the literal; a backslash
          // as the last byte moves i past the end, where the check above gives none.
          i += 2;
          continue;
        }
        ++i;
        if (inner == c) break;
      }
      shape += c;
    } else if (is_count(c)) {
      while (i < script.size() && is_count(script[i])) ++i;
      // f(12,3) and f(4) both become f(0).
      shape += '0';
    } else {
      shape += c;
      ++i;
    }
  }
  return shape;
}

std::optional<std::string_view> single_quoted_after(std::string_view script, std::string_view opening) {
  const auto start = script.find(opening);
  if (start == std::string_view::npos) return std::nullopt;
  const auto from = start + opening.size();
  for (auto i = from; i < script.size(); ++i) {
    if (script[i] == '\\') {
      ++i;
    } else if (script[i] == '\'') {
      return script.substr(from, i - from);
    }
  }
  return std::nullopt;
}

std::optional<std::string> read_single_quoted(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '\'' || c == '\n' || c == '\r' || line_separator_at(body, i) != 0) return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    const std::string_view rest = body.substr(i + 1);
    if (rest.starts_with('\\') || rest.starts_with('\'')) {
      out += rest.front();
      i += 1;
    } else if (rest.starts_with('n')) {
      out += '\n';
      i += 1;
    } else if (rest.starts_with('r')) {
      out += '\r';
      i += 1;
    } else if (rest.starts_with("u2028") || rest.starts_with("u2029")) {
      // rest begins at the u, so rest[4] is the last digit; i += 5 and the loop's own step pass
      // all six characters of the escape.
      out += rest[4] == '8' ? "\xE2\x80\xA8" : "\xE2\x80\xA9";
      i += 5;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace korvandel::fuzz
