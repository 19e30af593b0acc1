#pragma once
// The `event` command set: listen, unlisten, emit and emit_to, all asynchronous, with the
// page script that defines window.__ORBEL_EVENT_PLUGIN_INTERNALS__, and an event hook that
// tells the pages of the shell's window events and holds close requests back for them
// (bridge/events/window_events.hpp). The registry is the application's: the set shares it with
// everything else that emits.
#include <memory>
#include <string>

#include "app/command_set.hpp"
#include "bridge/events/registry.hpp"

namespace korvandel::commands::event {

[[nodiscard]] korvandel::app::command_set command_set(std::shared_ptr<bridge::events::registry> listeners);

// The set's page script: defines window.__ORBEL_EVENT_PLUGIN_INTERNALS__ with
// unregisterListener(event, eventId).
[[nodiscard]] std::string page_script();

}  // namespace korvandel::commands::event
