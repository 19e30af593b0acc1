#include "updater/headers.hpp"

#include "support/ascii.hpp"

namespace korvandel::updater {

bool header_name_equals(std::string_view a, std::string_view b) { return ascii::equal_ignoring_case(a, b); }

std::optional<std::string_view> find_header(const header_list& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (header_name_equals(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

void add_header_if_missing(header_list& headers, std::string_view name, std::string_view value) {
  if (!find_header(headers, name)) headers.emplace_back(std::string(name), std::string(value));
}

}  // namespace korvandel::updater
