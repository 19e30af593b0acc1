#pragma once
// Request and response header lists: names compare without regard to ASCII case.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvandel::updater {

using header_list = std::vector<std::pair<std::string, std::string>>;

[[nodiscard]] bool header_name_equals(std::string_view a, std::string_view b);

// The value of the first header of that name.
[[nodiscard]] std::optional<std::string_view> find_header(const header_list& headers, std::string_view name);

// Adds `name: value` unless a header of that name is already present.
void add_header_if_missing(header_list& headers, std::string_view name, std::string_view value);

}  // namespace korvandel::updater
