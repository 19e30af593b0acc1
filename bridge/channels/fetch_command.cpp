/*
 * Hands one queued body to the page: the id comes from a request header, the body is taken out of
 * the shared queue, and a failure at either step becomes an error text.
 */
#include "bridge/channels/fetch_command.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "bridge/intake/text.hpp"
#include "support/ascii.hpp"

namespace korvandel::bridge::channels {

namespace {

std::optional<std::uint32_t> data_id(const app::call& call) {
  for (const auto& [name, value] : call.headers) {
    if (!ascii::equal_ignoring_case(name, channel_id_header)) continue;
    // The first header with this name decides; a bad value ends the search.
    if (!is_plain_header_value(value)) return std::nullopt;
    return parse_u32_decimal(value);
  }
  return std::nullopt;
}

result<app::reply> fetch(data_queue& queue, const app::call& call) {
  const auto id = data_id(call);
  if (!id) return fail("missing channel id header");
  // Taking removes the entry, so a second fetch with the same id fails.
  auto body = queue.take(*id);
  if (!body) return fail("data not found");
  return std::move(*body);
}

}  // namespace

app::command_set channel_command_set(std::shared_ptr<data_queue> queue) {
  app::command_set set;
  set.name = std::string(fetch_set_name);
  set.commands = {{"fetch", app::execution::synchronous, [queue](const app::call& c) { return fetch(*queue, c); }}};
  return set;
}

}  // namespace korvandel::bridge::channels
