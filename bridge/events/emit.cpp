/*
 * Turns one emit into at most one script per webview. The plain and the targeted emit only choose
 * a filter and pass it to emit_filter, which serializes the payload, lists the webviews that exist
 * and walks the registry, sending each webview the ids that passed. Filters are predicates on a
 * listener's target; hears puts the rule for "Any" listeners in front of them.
 */
#include "bridge/events/emit.hpp"

#include <algorithm>
#include <vector>

#include "app/window_registry.hpp"
#include "bridge/events/event_scripts.hpp"
#include "bridge/events/script_delivery.hpp"

namespace korvandel::bridge::events {

listener_filter everyone() {
  return [](const event_target&) { return true; };
}

listener_filter addressed_to(event_target target) {
  using kind = event_target::kind;
  switch (target.type) {
    case kind::any:
      return everyone();
    case kind::any_label:
      // An emit to the label "main" reaches Window, Webview and WebviewWindow listeners of "main",
      // but not a listener whose own target is AnyLabel "main".
      return [label = std::move(target.label)](const event_target& listener) {
        return (listener.type == kind::window || listener.type == kind::webview ||
                listener.type == kind::webview_window) &&
               listener.label == label;
      };
    default:
      // For "App" the label is empty on both sides, so the kind alone decides.
      return [target = std::move(target)](const event_target& listener) { return listener == target; };
  }
}

listener_filter window_listeners(std::string label) {
  return [label = std::move(label)](const event_target& listener) {
    return (listener.type == event_target::kind::window || listener.type == event_target::kind::webview_window) &&
           listener.label == label;
  };
}

bool hears(const listener_filter& filter, const event_target& listener_target) {
  return listener_target.type == event_target::kind::any || filter(listener_target);
}

void emit(const app::app_handle& app, const registry& listeners, const std::string& event,
          const nlohmann::json& payload) {
  emit_filter(app, listeners, event, payload, everyone());
}

void emit_to(const app::app_handle& app, const registry& listeners, const event_target& target,
             const std::string& event, const nlohmann::json& payload) {
  emit_filter(app, listeners, event, payload, addressed_to(target));
}

void emit_filter(const app::app_handle& app, const registry& listeners, const std::string& event,
                 const nlohmann::json& payload, const listener_filter& filter) {
  // The text is pure ASCII, and invalid UTF-8 is replaced instead of making dump throw, so a bad
  // string in the payload does not abort the emit.
  const std::string payload_json = payload.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::vector<std::string> webviews;
  // Collected before the registry walk, so the window list is not queried while the registry's
  // lock is held.
  for (auto& record : app.windows().webviews()) webviews.push_back(std::move(record.label));
  const listener_filter passes = [&filter](const event_target& target) { return hears(filter, target); };
  listeners.for_each_webview(event, passes, [&](const std::string& webview, const std::vector<std::uint32_t>& ids) {
    // Listeners of a webview that is gone stay registered but have no page to run in.
    if (std::find(webviews.begin(), webviews.end(), webview) == webviews.end()) return;
    // A webview that cannot take the script misses this event; the others still get it.
    (void)deliver_script(app, webview, emit_script(event, payload_json, ids));
  });
}

}  // namespace korvandel::bridge::events
