#pragma once
// How a JSON value is named in the readers' error texts: "invalid type: integer `5`,
// expected a string".
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvandel::json_text {

// "integer `5`", "string \"x\"", "boolean `true`", "floating point `1.5`", "null", "map",
// "sequence".
[[nodiscard]] std::string describe(const nlohmann::json& value);

// "invalid type: " + describe(value) + ", expected " + expected.
[[nodiscard]] std::string invalid_type(const nlohmann::json& value, std::string_view expected);

}  // namespace korvandel::json_text
