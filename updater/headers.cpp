/*
 * Searches and extends header lists, and turns a length's text into a number. Lookup and
 * conditional append share one name comparison, so they agree on which headers are the same.
 */
#include "updater/headers.hpp"

#include <limits>

#include "support/ascii.hpp"

namespace korvandel::updater {

bool header_name_equals(std::string_view a, std::string_view b) { return ascii::equal_ignoring_case(a, b); }

std::optional<std::string_view> find_header(const header_list& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // The view points into the list's own string, so it must not outlive that entry.
    if (header_name_equals(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

void add_header_if_missing(header_list& headers, std::string_view name, std::string_view value) {
  if (!find_header(headers, name)) headers.emplace_back(std::string(name), std::string(value));
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return std::nullopt;
  }
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the sum cannot wrap: after 1844674407370955161 a final 5 still
    // fits, a 6 is refused.
    if (length > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    length = length * 10 + digit;
  }
  return length;
}

}  // namespace korvandel::updater
