#include "bridge/events/window_events.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/window_registry.hpp"
#include "bridge/events/emit.hpp"

namespace korvandel::bridge::events {

namespace {

using json = nlohmann::json;
using kind = app::run_event::kind;

std::int64_t pixels(double value) { return static_cast<std::int64_t>(std::llround(value)); }

json physical_size(const platform::size& s) { return {{"width", pixels(s.width)}, {"height", pixels(s.height)}}; }

// Drag positions are reported as the webview gives them (fractions allowed).
json drag_position(const platform::position& p) { return {{"x", p.x}, {"y", p.y}}; }

// Drags over a window that holds a single webview also reach the listeners that name the
// window's label as a webview; drags over other windows reach its window listeners.
listener_filter drag_listeners(const app::app_handle& app, const std::string& label) {
  int held = 0;
  for (const auto& webview : app.windows().webviews()) {
    if (webview.window_label == label) ++held;
  }
  if (held == 1) return addressed_to(event_target::any_label(label));
  return window_listeners(label);
}

struct page_event {
  std::string name;
  json payload;
};

// The page event a window fact becomes; nullopt for the run events that are no window fact.
std::optional<page_event> window_fact_event(const app::run_event& e) {
  switch (e.type) {
    case kind::window_resized:
      return page_event{"orbel://resize", physical_size(e.size)};
    case kind::window_moved:
      return page_event{"orbel://move", {{"x", pixels(e.position.x)}, {"y", pixels(e.position.y)}}};
    case kind::window_close_requested:
      return page_event{std::string(close_requested_event), nullptr};
    case kind::window_destroyed:
      return page_event{"orbel://destroyed", nullptr};
    case kind::window_focused:
      return page_event{"orbel://focus", nullptr};
    case kind::window_blurred:
      return page_event{"orbel://blur", nullptr};
    case kind::window_scale_changed:
      return page_event{"orbel://scale-change", {{"scaleFactor", e.scale_factor}, {"size", physical_size(e.size)}}};
    case kind::window_theme_changed:
      return page_event{"orbel://theme-changed", e.theme == platform::appearance::dark ? "dark" : "light"};
    default:
      return std::nullopt;
  }
}

std::optional<page_event> drag_event(const app::run_event& e) {
  switch (e.type) {
    case kind::drag_entered:
      return page_event{"orbel://drag-enter", {{"paths", e.paths}, {"position", drag_position(e.position)}}};
    case kind::drag_moved:
      return page_event{"orbel://drag-over", {{"position", drag_position(e.position)}}};
    case kind::drag_dropped:
      return page_event{"orbel://drag-drop", {{"paths", e.paths}, {"position", drag_position(e.position)}}};
    case kind::drag_left:
      return page_event{"orbel://drag-leave", nullptr};
    default:
      return std::nullopt;
  }
}

}  // namespace

bool holds_close(const registry& listeners, const std::string& label) {
  return listeners.has_listener(std::string(close_requested_event), window_listeners(label));
}

void forward_run_event(const app::app_handle& app, const registry& listeners, const app::run_event& event) {
  switch (event.type) {
    case kind::window_created:
      emit(app, listeners, "orbel://window-created", {{"label", event.label}});
      return;
    case kind::webview_created:
      emit(app, listeners, "orbel://webview-created", {{"label", event.label}});
      return;
    case kind::window_close_requested:
      // Decided before the emit, so that the page cannot change the answer while it hears it.
      if (holds_close(listeners, event.label)) event.prevention.prevent();
      break;
    default:
      break;
  }
  if (auto fact = window_fact_event(event)) {
    emit_filter(app, listeners, fact->name, fact->payload, window_listeners(event.label));
  } else if (auto drag = drag_event(event)) {
    emit_filter(app, listeners, drag->name, drag->payload, drag_listeners(app, event.label));
  }
}

}  // namespace korvandel::bridge::events
