/*
 * Settles which window or webview a command acts on: the caller's label if it gave one, else the
 * calling one, checked against the registry before the label is handed back.
 */
#include "commands/window/targets.hpp"

#include <optional>

#include "app/window_registry.hpp"
#include "bridge/args/arguments.hpp"

namespace korvandel::commands::window {
namespace {

namespace args = bridge::args;

// The label the caller named, or nothing when it named none.
result<std::optional<std::string>> named_label(const korvandel::app::call& call) {
  auto label = args::optional<std::string>(call, "label", args::to_string);
  if (!label) return forward_error(label);
  // Turns "" into an absent value, so value_or in both callers falls back to the calling window or
  // webview.
  if (*label && (*label)->empty()) return std::optional<std::string>{};
  return label;
}

}  // namespace

result<std::string> target_window(const korvandel::app::call& call) {
  auto named = named_label(call);
  if (!named) return forward_error(named);
  std::string label = named->value_or(call.window_label);
  // The fallback label is checked as well, not only one the caller named.
  if (!call.app.windows().has_window(label)) return fail("window not found");
  return label;
}

result<std::string> target_webview(const korvandel::app::call& call) {
  auto named = named_label(call);
  if (!named) return forward_error(named);
  std::string label = named->value_or(call.webview_label);
  if (!call.app.windows().has_webview(label)) return fail("webview not found");
  return label;
}

}  // namespace korvandel::commands::window
