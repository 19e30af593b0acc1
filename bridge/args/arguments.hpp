#pragma once
// Reading a command's arguments from the request body by key, with the texts the page
// sees: every failure reads "invalid args `key` for command `cmd`: detail".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_set.hpp"
#include "support/expected.hpp"
#include "support/json_text.hpp"

namespace korvandel::bridge::args {

using json = nlohmann::json;

// Converts one JSON value; a failure's text is the detail of the argument error.
template <class T>
using converter = std::function<result<T>(const json&)>;

// Converters for the common shapes. The details follow one style:
// "invalid type: string \"x\", expected u32".
result<std::string> to_string(const json& value);
result<bool> to_bool(const json& value);
result<std::int32_t> to_i32(const json& value);
result<std::uint32_t> to_u32(const json& value);
result<std::uint64_t> to_u64(const json& value);
result<double> to_f64(const json& value);
result<std::vector<std::string>> to_strings(const json& value);
result<std::vector<std::uint8_t>> to_bytes(const json& value);
inline result<json> to_json(const json& value) { return value; }

// The detail for a value of the wrong shape.
using json_text::invalid_type;
// The whole argument error.
error argument_error(std::string_view key, std::string_view command, std::string_view detail);

namespace detail {
// The member `key` of the body: nullptr when absent (or JSON null, for optional
// arguments); an error for raw bodies and unnamed arguments.
result<const json*> member(const app::call& call, std::string_view key, bool optional);
}  // namespace detail

template <class T>
result<T> required(const app::call& call, std::string_view key, const converter<T>& convert) {
  auto found = detail::member(call, key, false);
  if (!found) return forward_error(found);
  if (!*found) {
    return unexpected(
        argument_error(key, call.command, "command " + call.command + " missing required key " + std::string(key)));
  }
  auto value = convert(**found);
  if (!value) return unexpected(argument_error(key, call.command, value.error().message));
  return value;
}

template <class T>
result<std::optional<T>> optional(const app::call& call, std::string_view key, const converter<T>& convert) {
  auto found = detail::member(call, key, true);
  if (!found) return forward_error(found);
  if (!*found) return std::optional<T>{};
  auto value = convert(**found);
  if (!value) return unexpected(argument_error(key, call.command, value.error().message));
  return std::optional<T>(std::move(*value));
}

}  // namespace korvandel::bridge::args
