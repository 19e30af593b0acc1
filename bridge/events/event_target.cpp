/*
 * Converts event targets to and from their JSON form and hashes them for the listener sets. Both
 * directions read the same table of kind names, so a name that is written can also be read back.
 * The kind decides whether a label is written or required.
 */
#include "bridge/events/event_target.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

#include "bridge/args/arguments.hpp"

namespace korvandel::bridge::events {

namespace {

using json = nlohmann::json;

constexpr std::array<std::pair<std::string_view, event_target::kind>, 6> kind_names{{
    {"Any", event_target::kind::any},
    {"AnyLabel", event_target::kind::any_label},
    {"App", event_target::kind::app},
    {"Window", event_target::kind::window},
    {"Webview", event_target::kind::webview},
    {"WebviewWindow", event_target::kind::webview_window},
}};

std::string_view kind_name(event_target::kind kind) {
  for (const auto& [name, value] : kind_names) {
    if (value == kind) return name;
  }
  // Reached only for a value outside the enumeration, since the table holds all six kinds.
  return "Any";
}

}  // namespace

json to_json(const event_target& target) {
  json out{{"kind", kind_name(target.type)}};
  if (target.has_label()) out["label"] = target.label;
  return out;
}

// Checks run from the outside in: object, kind present, kind a string, kind known, then the label.
// The first one that fails gives the error.
result<event_target> to_event_target(const json& value) {
  if (!value.is_object()) return fail(args::invalid_type(value, "internally tagged enum EventTarget"));
  const auto kind = value.find("kind");
  if (kind == value.end()) return fail("missing field `kind`");
  if (!kind->is_string()) return fail(args::invalid_type(*kind, "a string"));
  const auto& name = kind->get_ref<const std::string&>();
  for (const auto& [candidate, type] : kind_names) {
    if (candidate != name) continue;
    event_target target{type, {}};
    // A label sent with "Any" or "App" is dropped unread, so {"kind":"App","label":5} equals the
    // plain App target.
    if (!target.has_label()) return target;
    const auto label = value.find("label");
    if (label == value.end()) return fail("missing field `label`");
    auto text = args::to_string(*label);
    if (!text) return forward_error(text);
    target.label = std::move(*text);
    return target;
  }
  return fail("unknown variant `" + name + "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, " +
              "`WebviewWindow`");
}

std::size_t event_target_hash::operator()(const event_target& target) const {
  // Uses both fields that equality compares. For one label, Window (3) and Webview (4) hash to
  // neighbouring values.
  return std::hash<std::string>{}(target.label) * 31 + static_cast<std::size_t>(target.type);
}

}  // namespace korvandel::bridge::events
