#pragma once
// Reading typed fields out of JSON objects with the reader's error texts:
// "missing field `key`", "invalid type: integer `5`, expected a string".
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"

namespace korvandel::updater::json_fields {

[[nodiscard]] error invalid_type(const nlohmann::json& value, std::string_view expected);
[[nodiscard]] error missing_field(std::string_view key);

// The member under `key`, or under `alias` when that is not empty; nullptr when neither
// is present. Both present is an error ("duplicate field `key`").
result<const nlohmann::json*> find(const nlohmann::json& object, std::string_view key, std::string_view alias = {});

// A member that may be absent or null.
result<std::optional<std::string>> optional_string(const nlohmann::json* value);
result<bool> bool_or(const nlohmann::json* value, bool fallback);

}  // namespace korvandel::updater::json_fields
