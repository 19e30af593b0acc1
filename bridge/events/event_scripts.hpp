#pragma once
// The scripts the native side evaluates in a page for events.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/events/event_target.hpp"

namespace korvandel::bridge::events {

// Records listener `id` of `event` in the page's listeners object (created on first use,
// prototype-less and non-enumerable): {target, handlerId} under the id, configurable.
[[nodiscard]] std::string listen_script(std::string_view event, std::uint32_t id, const event_target& target,
                                        std::uint32_t handler_id);

// Calls the page's event dispatch function, when it is defined, with
// {event, payload} and the ids of the listeners that should hear it. `payload_json` is
// the payload's JSON text; the page reads it with JSON.parse.
[[nodiscard]] std::string emit_script(std::string_view event, std::string_view payload_json,
                                      const std::vector<std::uint32_t>& ids);

}  // namespace korvandel::bridge::events
