#pragma once
// Emitting events to the pages: the application-wide emit that the shell uses for its own
// events ("update-ready", window and menu events) and that the event command set uses for
// the page's emits. Any thread.
//
// The payload is serialized once; then, under the registry's lock, every webview of the
// application that has listeners of the event gets one script that calls the page's
// dispatch function with the ids of its listeners that pass the filter (possibly none).
// A listener whose own target is "Any" always passes.
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_handle.hpp"
#include "bridge/events/event_target.hpp"
#include "bridge/events/registry.hpp"

namespace korvandel::bridge::events {

// Every listener.
[[nodiscard]] listener_filter everyone();
// The listeners an emit to `target` reaches: all for "Any"; for "AnyLabel" L those whose
// target is "Window", "Webview" or "WebviewWindow" with label L; otherwise those whose
// target equals `target`.
[[nodiscard]] listener_filter addressed_to(event_target target);
// Window listeners of window `label`: targets "Window" or "WebviewWindow" with that label.
[[nodiscard]] listener_filter window_listeners(std::string label);

// Whether a listener with `listener_target` hears an emit through `filter`.
[[nodiscard]] bool hears(const listener_filter& filter, const event_target& listener_target);

// Emits `event` with `payload` to every listener of the name.
void emit(const app::app_handle& app, const registry& listeners, const std::string& event,
          const nlohmann::json& payload);
// Emits to the listeners that `target` addresses.
void emit_to(const app::app_handle& app, const registry& listeners, const event_target& target,
             const std::string& event, const nlohmann::json& payload);
// Emits to the listeners that pass `filter`.
void emit_filter(const app::app_handle& app, const registry& listeners, const std::string& event,
                 const nlohmann::json& payload, const listener_filter& filter);

}  // namespace korvandel::bridge::events
