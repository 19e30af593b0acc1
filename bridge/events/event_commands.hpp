#pragma once
// The `event` command set: listen, unlisten, emit and emit_to, all asynchronous, with the
// page script that defines window.__ORBEL_EVENT_PLUGIN_INTERNALS__, and an event hook that
// tells the pages of the shell's window events and holds close requests back for them
// (window_events.hpp). The registry is the application's: the set shares it with
// everything else that emits.
#include <memory>

#include "app/command_set.hpp"
#include "bridge/events/registry.hpp"

namespace korvandel::bridge::events {

[[nodiscard]] app::command_set event_command_set(std::shared_ptr<registry> listeners);

}  // namespace korvandel::bridge::events
