/*
 * Converts between channel strings and callback ids; the JSON converter only checks for a string
 * and leaves its form to the same parser.
 */
#include "bridge/channels/channel_id.hpp"

#include "bridge/args/arguments.hpp"
#include "bridge/intake/text.hpp"

namespace korvandel::bridge::channels {

result<std::uint32_t> parse_channel_id(std::string_view text) {
  if (text.starts_with(channel_prefix)) {
    // A bad number falls through to the same error as a wrong prefix: "__CHANNEL__:7" gives 7,
    // "__CHANNEL__:x" fails.
    if (auto id = parse_u32_decimal(text.substr(channel_prefix.size()))) return *id;
  }
  return fail("invalid channel value `" + std::string(text) + "`, expected a string in the `" +
              std::string(channel_prefix) + "ID` format");
}

result<std::uint32_t> to_channel_id(const nlohmann::json& value) {
  auto text = args::to_string(value);
  if (!text) return forward_error(text);
  return parse_channel_id(*text);
}

std::string channel_string(std::uint32_t id) { return std::string(channel_prefix) + std::to_string(id); }

}  // namespace korvandel::bridge::channels
