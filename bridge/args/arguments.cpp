/*
 * Turns JSON values into the C++ types handlers ask for and finds a call's arguments by key. The
 * header's required() and optional() call detail::member() first, pass what it finds to a
 * converter and wrap a failure with argument_error(), so converters report only the detail. List
 * converters convert item by item and stop at the first failure.
 */
#include "bridge/args/arguments.hpp"

#include <limits>

namespace korvandel::bridge::args {
namespace {

using json_text::describe;

template <class T>
result<T> to_integer(const json& value, std::string_view name) {
  // Unsigned storage is asked about first because is_number_integer() is also true for it, and
  // reading a value above the signed 64-bit maximum as signed would make it negative.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return fail("invalid value: " + describe(value) + ", expected " + std::string(name));
    return static_cast<T>(n);
  }
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // The n > 0 test keeps negative numbers out of the unsigned comparison, where -5 would turn
    // huge and fail for i32. For u8, -1 fails the lower bound and 300 the upper.
    if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      return fail("invalid value: " + describe(value) + ", expected " + std::string(name));
    return static_cast<T>(n);
  }
  // Floating-point numbers end here too, so 1.0 is refused as an integer.
  return fail(invalid_type(value, name));
}

}  // namespace

error argument_error(std::string_view key, std::string_view command, std::string_view detail) {
  return error("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: " + std::string(detail));
}

result<std::string> to_string(const json& value) {
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

result<bool> to_bool(const json& value) {
  if (!value.is_boolean()) return fail(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

result<std::int32_t> to_i32(const json& value) { return to_integer<std::int32_t>(value, "i32"); }
result<std::uint32_t> to_u32(const json& value) { return to_integer<std::uint32_t>(value, "u32"); }
result<std::uint64_t> to_u64(const json& value) { return to_integer<std::uint64_t>(value, "u64"); }

result<double> to_f64(const json& value) {
  if (!value.is_number()) return fail(invalid_type(value, "f64"));
  return value.get<double>();
}

result<std::vector<std::string>> to_strings(const json& value) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<std::string> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    auto s = to_string(item);
    if (!s) return forward_error(s);
    out.push_back(std::move(*s));
  }
  return out;
}

result<std::vector<std::uint8_t>> to_bytes(const json& value) {
  if (!value.is_array()) return fail(invalid_type(value, "a sequence"));
  std::vector<std::uint8_t> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    auto n = to_integer<std::uint8_t>(item, "u8");
    if (!n) return forward_error(n);
    out.push_back(*n);
  }
  return out;
}

namespace detail {

result<const json*> member(const app::call& call, std::string_view key, bool optional) {
  if (key.empty()) {
    return unexpected(argument_error(
        key, call.command, "command " + call.command + " has an argument with no name with a non-optional value"));
  }
  const auto* body = std::get_if<json>(&call.body);
  if (!body) {
    return unexpected(argument_error(key, call.command,
                                     "command " + call.command + " expected a value for key " + std::string(key) +
                                         " but the IPC call used a bytes payload"));
  }
  // Any other JSON body counts as having no members: required() then reports a missing key and
  // optional() gives an empty value.
  if (!body->is_object()) return static_cast<const json*>(nullptr);
  const auto it = body->find(std::string(key));
  // A null for a required argument goes on to its converter, which decides whether to accept it.
  if (it == body->end() || (optional && it->is_null())) return static_cast<const json*>(nullptr);
  // Points into the call's own body, so it must not outlive the call.
  return &*it;
}

}  // namespace detail
}  // namespace korvandel::bridge::args
