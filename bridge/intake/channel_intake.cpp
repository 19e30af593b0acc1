/*
 * Turns the JSON text a page posts into an invoke_request. The nesting is measured first, then the
 * text is parsed and its fields are read one by one through small readers; the first failure ends
 * the parse and its text goes back to the caller. Nothing is moved out of the parsed value until
 * every field has been checked. A message that is merely too deep is no failure: it gives a
 * request with an empty body and a refusal.
 */
#include "bridge/intake/channel_intake.hpp"

#include "support/json_depth.hpp"
#include "support/json_fast.hpp"
#include "support/json_text.hpp"

namespace korvandel::bridge {
namespace {

using nlohmann::json;

unexpected<error> invalid_type(const json& value, std::string_view expected) {
  return fail(json_text::invalid_type(value, expected));
}

// Accepts 0 to 4294967295, whether the number is stored as signed or unsigned. 4294967296 and -1
// fail with the integer quoted; 1.0 is a float and gets the type message, as a string does.
result<std::uint32_t> read_u32(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return fail(std::string("missing field `") + key + "`");
  if (it->is_number_unsigned() || (it->is_number_integer() && it->get<std::int64_t>() >= 0)) {
    const auto value = it->get<std::uint64_t>();
    if (value > 0xFFFFFFFFull) return fail("invalid value: integer `" + std::to_string(value) + "`, expected u32");
    return static_cast<std::uint32_t>(value);
  }
  if (it->is_number_integer()) return fail("invalid value: integer `" + it->dump() + "`, expected u32");
  return invalid_type(*it, "u32");
}

result<std::string> read_string(const json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return fail(std::string("missing field `") + key + "`");
  if (!it->is_string()) return invalid_type(*it, "a string");
  return it->get<std::string>();
}

// Absent or null options or headers mean an empty list, but a wrong type at either level fails the
// whole message.
result<header_list> read_options(const json& object) {
  header_list headers;
  const auto options = object.find("options");
  if (options == object.end() || options->is_null()) return headers;
  if (!options->is_object()) return invalid_type(*options, "struct options");
  // Only the type is checked; the value is not used here.
  if (const auto blocked = options->find("customProtocolIpcBlocked");
      blocked != options->end() && !blocked->is_null() && !blocked->is_boolean())
    return invalid_type(*blocked, "a boolean");
  const auto found = options->find("headers");
  if (found == options->end() || found->is_null()) return headers;
  if (!found->is_object()) return invalid_type(*found, "a map");
  for (const auto& [name, value] : found->items()) {
    if (!value.is_string()) return invalid_type(value, "a string");
    headers.add(name, value.get<std::string>());
  }
  return headers;
}

}  // namespace

result<invoke_request> parse_channel_message(std::string_view message, const url::url& frame_url) {
  // The payload sits one level inside the message. A message nested too deeply is read
  // with the deep parts left out, so that its callbacks and key can still be answered.
  constexpr std::size_t message_depth = max_argument_depth + 1;
  const bool too_deep = json_depth::nesting(message, message_depth) > message_depth;
  json parsed;
  try {
    if (!too_deep) {
      parsed = json_fast::parse(message);
    } else {
      // The callback's depth is 0 for the message object, so containers at depths 0 to 256 are
      // kept, 257 levels in all. Returning false drops a container with its contents, while the
      // top-level fields survive.
      parsed = json::parse(message, [](int depth, json::parse_event_t event, json&) {
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        return !opens || static_cast<std::size_t>(depth) < message_depth;
      });
    }
  } catch (const json::exception& e) {
    return fail(e.what());
  }
  if (!parsed.is_object()) return invalid_type(parsed, "struct message");

  invoke_request out;
  auto cmd = read_string(parsed, "cmd");
  if (!cmd) return forward_error(cmd);
  out.command = std::move(*cmd);
  auto callback = read_u32(parsed, "callback");
  if (!callback) return forward_error(callback);
  out.callback = *callback;
  auto error = read_u32(parsed, "error");
  if (!error) return forward_error(error);
  out.error = *error;
  const auto payload = parsed.find("payload");
  if (payload == parsed.end()) return fail("missing field `payload`");
  auto headers = read_options(parsed);
  if (!headers) return forward_error(headers);
  auto key = read_string(parsed, "__ORBEL_INVOKE_KEY__");
  if (!key) return forward_error(key);

  out.body = std::move(*payload);
  out.headers = std::move(*headers);
  out.invoke_key = std::move(*key);
  out.origin = frame_url;
  if (too_deep) {
    // Replaces what is left of the cut payload, so that no command runs on partial arguments.
    out.body = json::object();
    out.refusal = too_deep_text(out.command);
  }
  return out;
}

std::string console_error_script(std::string_view message) {
  // The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw.
  return "console.error(" + json(std::string(message)).dump(-1, ' ', false, json::error_handler_t::replace) + ")";
}

}  // namespace korvandel::bridge
