/*
 * Looks up fields of a JSON object and checks their types, reporting problems as error values. The
 * pointer that find() yields, null for an absent field, is what the typed readers take, so each
 * reader decides what absence means.
 */
#include "updater/json_fields.hpp"

#include "support/json_text.hpp"

namespace korvandel::updater::json_fields {

error invalid_type(const nlohmann::json& value, std::string_view expected) {
  return error(json_text::invalid_type(value, expected));
}

error missing_field(std::string_view key) { return error("missing field `" + std::string(key) + "`"); }

// The pointer refers into `object` and must not outlive it. Key and alias both present is an
// error, even with equal values.
result<const nlohmann::json*> find(const nlohmann::json& object, std::string_view key, std::string_view alias) {
  const nlohmann::json* found = nullptr;
  if (auto it = object.find(std::string(key)); it != object.end()) found = &*it;
  if (!alias.empty()) {
    if (auto it = object.find(std::string(alias)); it != object.end()) {
      if (found) return fail("duplicate field `" + std::string(key) + "`");
      found = &*it;
    }
  }
  return found;
}

// Absent and null both give an empty optional, whereas "" gives a present, empty string.
result<std::optional<std::string>> optional_string(const nlohmann::json* value) {
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return unexpected(invalid_type(*value, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

// Unlike in optional_string(), an explicit null is a type error here; only absence selects the
// fallback.
result<bool> bool_or(const nlohmann::json* value, bool fallback) {
  if (!value) return fallback;
  if (!value->is_boolean()) return unexpected(invalid_type(*value, "a boolean"));
  return value->get<bool>();
}

}  // namespace korvandel::updater::json_fields
