#include "updater/headers.hpp"

#include <algorithm>

namespace korvandel::updater {

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool header_name_equals(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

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
