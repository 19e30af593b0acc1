#pragma once
// Event targets: which listeners an emit addresses and, for a listener, which emits it
// hears. JSON form: {"kind": "Any" | "AnyLabel" | "App" | "Window" | "Webview" |
// "WebviewWindow", "label": string for the labelled kinds}.
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"

namespace korvandel::bridge::events {

struct event_target {
  enum class kind { any, any_label, app, window, webview, webview_window };

  kind type = kind::any;
  std::string label;  // empty for "Any" and "App"

  [[nodiscard]] static event_target any() { return {kind::any, {}}; }
  [[nodiscard]] static event_target any_label(std::string label) { return {kind::any_label, std::move(label)}; }
  [[nodiscard]] static event_target app() { return {kind::app, {}}; }
  [[nodiscard]] static event_target window(std::string label) { return {kind::window, std::move(label)}; }
  [[nodiscard]] static event_target webview(std::string label) { return {kind::webview, std::move(label)}; }
  [[nodiscard]] static event_target webview_window(std::string label) {
    return {kind::webview_window, std::move(label)};
  }

  [[nodiscard]] bool has_label() const { return type != kind::any && type != kind::app; }

  friend bool operator==(const event_target&, const event_target&) = default;
};

// The JSON form of a target.
[[nodiscard]] nlohmann::json to_json(const event_target& target);

// Argument converter: reads the JSON form. Members other than `kind` and `label` are ignored.
result<event_target> to_event_target(const nlohmann::json& value);

struct event_target_hash {
  [[nodiscard]] std::size_t operator()(const event_target& target) const;
};

}  // namespace korvandel::bridge::events
