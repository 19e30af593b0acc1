#pragma once
// Request and response header lists: names compare without regard to ASCII case.
#include <cstdint>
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

// A Content-Length value: tab or visible ASCII only, one optional "+", then decimal
// digits that fit 64 bits. Anything else is no length.
[[nodiscard]] std::optional<std::uint64_t> parse_content_length(std::string_view value);

// Adds `name: value` unless a header of that name is already present.
void add_header_if_missing(header_list& headers, std::string_view name, std::string_view value);

}  // namespace korvandel::updater
