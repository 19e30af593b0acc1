#pragma once
// A channel as a command argument: the string "__CHANNEL__:" followed by the page
// callback's id, an unsigned 32-bit decimal number (one leading "+" accepted).
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"

namespace korvandel::bridge::channels {

inline constexpr std::string_view channel_prefix = "__CHANNEL__:";

// The id in a channel string. A string of another form fails with
// "invalid channel value `...`, expected a string in the `__CHANNEL__:ID` format".
result<std::uint32_t> parse_channel_id(std::string_view text);

// Converter for a channel inside a larger argument: a JSON string of the channel form. The
// failure text becomes the detail of that argument's error.
result<std::uint32_t> to_channel_id(const nlohmann::json& value);

// "__CHANNEL__:" + id.
[[nodiscard]] std::string channel_string(std::uint32_t id);

}  // namespace korvandel::bridge::channels
