/*
 * Words a JSON value for error texts: scalars with their dumped text, containers by kind alone,
 * and invalid_type wraps that phrase in a full message.
 */
#include "support/json_text.hpp"

namespace korvandel::json_text {

std::string describe(const nlohmann::json& value) {
  using type = nlohmann::json::value_t;
  switch (value.type()) {
    case type::null:
      return "null";
    case type::boolean:
      return "boolean `" + value.dump() + "`";
    case type::number_integer:
    case type::number_unsigned:
      return "integer `" + value.dump() + "`";
    case type::number_float:
      return "floating point `" + value.dump() + "`";
    case type::string:
      // The default dump throws on invalid UTF-8; replacing the bad bytes lets an error text name
      // such a string.
      return "string " + value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case type::array:
      return "sequence";
    case type::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

}  // namespace korvandel::json_text
