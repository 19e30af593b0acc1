#pragma once
// The shell's own window and webview events: the event set's hook turns the run events
// of the loop into page events ("orbel://resize", "orbel://close-requested", the drag
// events, ...), each addressed to the listeners that watch that window, and decides
// whether a close request is held back for the page.
#include <string>
#include <string_view>

#include "app/app_handle.hpp"
#include "app/run_event.hpp"
#include "bridge/events/registry.hpp"

namespace korvandel::bridge::events {

inline constexpr std::string_view close_requested_event = "orbel://close-requested";

// Whether the page has asked to decide on closing window `label` itself: some webview has
// a listener of "orbel://close-requested" whose target is "Window" or "WebviewWindow" with
// that label. A listener with target "Any" does not count.
[[nodiscard]] bool holds_close(const registry& listeners, const std::string& label);

// Emits the page event that `event` stands for, if any. A close request is emitted either
// way and held back (event.prevention) when holds_close() says so.
void forward_run_event(const app::app_handle& app, const registry& listeners, const app::run_event& event);

}  // namespace korvandel::bridge::events
