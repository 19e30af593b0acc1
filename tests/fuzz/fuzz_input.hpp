#pragma once
// Reading a fuzz input: as text, and cut into fields at a separator byte.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvandel::fuzz {

[[nodiscard]] inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The first `count - 1` fields up to each `separator`, then the rest as the last field.
// Fields that the text does not reach are empty.
[[nodiscard]] inline std::vector<std::string_view> fields_of(std::string_view text, char separator, std::size_t count) {
  std::vector<std::string_view> fields;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const auto end = text.find(separator);
    fields.push_back(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  fields.push_back(text);
  return fields;
}

}  // namespace korvandel::fuzz
