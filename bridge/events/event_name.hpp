#pragma once
// Event names: Unicode letters and digits and the characters "-", "/", ":" and "_". The
// empty name is a name too. Names are compared exactly.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"

namespace korvandel::bridge::events {

// The detail of the argument error for a name with other characters.
inline constexpr std::string_view invalid_event_name_text =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Whether every character of `name` (UTF-8) is alphabetic or numeric in Unicode's sense, or
// one of "-", "/", ":", "_". Invalid UTF-8 is not a name.
[[nodiscard]] bool is_valid_event_name(std::string_view name);

// Argument converter: a JSON string that is a valid event name.
result<std::string> to_event_name(const nlohmann::json& value);

}  // namespace korvandel::bridge::events
