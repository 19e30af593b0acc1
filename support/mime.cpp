/*
 * Reads a MIME type in one left-to-right pass and writes it back in normal form. parse moves a
 * single position through the trimmed input; collect_until advances it up to, never past, a stop
 * character, so the code after a call steps over the separator itself. A bad type or subtype fails
 * the whole parse, while a bad parameter is only dropped. to_string escapes again what parse
 * unescaped.
 */
#include "support/mime.hpp"

#include <algorithm>
#include <string_view>

#include "support/ascii.hpp"

namespace korvandel::mime {
namespace {

bool is_http_whitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_quoted_string_token_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == 0x09 || (u >= 0x20 && u <= 0x7E) || u >= 0x80;
}

bool all_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

using ascii::lower;

std::string_view trim_trailing(std::string_view s) {
  while (!s.empty() && is_http_whitespace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<mime_type> parse(std::string_view input) {
  while (!input.empty() && is_http_whitespace(input.front())) input.remove_prefix(1);
  input = trim_trailing(input);

  std::size_t pos = 0;
  const auto collect_until = [&](auto stop) {
    const std::size_t start = pos;
    while (pos < input.size() && !stop(input[pos])) ++pos;
    return input.substr(start, pos - start);
  };

  const std::string_view type = collect_until([](char c) { return c == '/'; });
  if (!all_token(type) || pos >= input.size()) return std::nullopt;
  ++pos;
  const std::string_view subtype = trim_trailing(collect_until([](char c) { return c == ';'; }));
  if (!all_token(subtype)) return std::nullopt;

  mime_type result{lower(type), lower(subtype), {}};
  // A round starts with pos on a ';', since the subtype and the branches below stop there or at
  // the end of the input.
  while (pos < input.size()) {
    ++pos;  // the ';'
    while (pos < input.size() && is_http_whitespace(input[pos])) ++pos;
    const std::string name = lower(collect_until([](char c) { return c == ';' || c == '='; }));
    if (pos < input.size()) {
      if (input[pos] == ';') continue;
      ++pos;  // the '='
    }
    if (pos >= input.size()) break;

    std::string value;
    if (input[pos] == '"') {
      ++pos;
      while (true) {
        value += collect_until([](char c) { return c == '"' || c == '\\'; });
        if (pos >= input.size()) break;
        const char quote_or_backslash = input[pos++];
        if (quote_or_backslash == '\\') {
          if (pos >= input.size()) {
            // A backslash that ends the input has nothing to escape and stands for itself.
            value += '\\';
            break;
          }
          value += input[pos++];
        } else {
          break;
        }
      }
      // Text between the closing quote and the next ';' is thrown away: `a="x"y;b=1` gives a as x
      // and b as 1.
      collect_until([](char c) { return c == ';'; });
    } else {
      value = std::string(trim_trailing(collect_until([](char c) { return c == ';'; })));
      // An empty unquoted value drops the parameter, whereas `a=""` keeps it with an empty value.
      if (value.empty()) continue;
    }

    // The first of repeated names wins: `a=1;a=2` keeps 1.
    const bool known =
        std::any_of(result.parameters.begin(), result.parameters.end(), [&](const auto& p) { return p.first == name; });
    if (all_token(name) && std::all_of(value.begin(), value.end(), is_quoted_string_token_char) && !known)
      result.parameters.emplace_back(name, std::move(value));
  }
  return result;
}

std::string mime_type::to_string() const {
  std::string out = essence();
  for (const auto& [name, value] : parameters) {
    out += ';';
    out += name;
    out += '=';
    if (all_token(value)) {
      out += value;
      continue;
    }
    out += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace korvandel::mime
