/*
 * Builds the table of window commands, pairing command names with the handlers that answer them.
 * Simple queries and simple actions are rows in two tables, which query and act expand into
 * handlers; commands that take further arguments, read the monitor list or decide from the
 * window's state have functions of their own. A handler that touches a window or display first
 * resolves the label, then posts its work to the main thread, waits, and turns the answer into
 * JSON. Label and argument errors return before anything is posted. The handlers here keep no
 * state between calls.
 */
#include "commands/window/window_set.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "app/config.hpp"
#include "app/window_registry.hpp"
#include "bridge/args/arguments.hpp"
#include "commands/window/command_list.hpp"
#include "commands/window/geometry.hpp"
#include "commands/window/settings.hpp"
#include "commands/window/targets.hpp"
#include "platform/platform.hpp"
#include "support/json_text.hpp"

namespace korvandel::commands::window {
namespace {

using json = nlohmann::json;
using korvandel::app::call;
using korvandel::app::command_handler;
using korvandel::app::reply;
using platform::window_action;
using platform::window_state;
namespace args = bridge::args;

reply null() { return reply(json(nullptr)); }

// ---- Facts about one window -----------------------------------------------------------

using fact = json (*)(const window_state&);

// Pairs a command name with the function that picks its answer out of a window_state. A plain
// function pointer is enough because the lambdas in the table capture nothing.
struct getter {
  std::string_view command;
  fact answer;
};

// A new fact needs only a row here, since command_set registers each row through query. The theme
// has two answers: whatever is not dark reads as "light".
const getter getters[] = {
    {"scale_factor", [](const window_state& s) { return json(s.scale_factor); }},
    {"inner_position", [](const window_state& s) { return position_json(s.inner_position); }},
    {"outer_position", [](const window_state& s) { return position_json(s.outer_position); }},
    {"inner_size", [](const window_state& s) { return size_json(s.inner_size); }},
    {"outer_size", [](const window_state& s) { return size_json(s.outer_size); }},
    {"is_fullscreen", [](const window_state& s) { return json(s.fullscreen); }},
    {"is_minimized", [](const window_state& s) { return json(s.minimized); }},
    {"is_maximized", [](const window_state& s) { return json(s.maximized); }},
    {"is_focused", [](const window_state& s) { return json(s.focused); }},
    {"is_decorated", [](const window_state& s) { return json(s.decorated); }},
    {"is_resizable", [](const window_state& s) { return json(s.resizable); }},
    {"is_maximizable", [](const window_state& s) { return json(s.maximizable); }},
    {"is_minimizable", [](const window_state& s) { return json(s.minimizable); }},
    {"is_closable", [](const window_state& s) { return json(s.closable); }},
    {"is_visible", [](const window_state& s) { return json(s.visible); }},
    {"is_enabled", [](const window_state& s) { return json(s.enabled); }},
    {"is_always_on_top", [](const window_state& s) { return json(s.always_on_top); }},
    {"title", [](const window_state& s) { return json(s.title); }},
    {"theme", [](const window_state& s) { return json(s.theme == platform::appearance::dark ? "dark" : "light"); }},
};

// Makes a handler that fetches the whole window state and lets `answer` pick from it. The pick
// runs on the calling thread after the wait, on the returned state, so `answer` must not reach for
// native objects. Two getters called in a row take separate snapshots and may disagree if the
// window changed between them.
command_handler query(fact answer) {
  return [answer](const call& c) -> result<reply> {
    auto label = target_window(c);
    if (!label) return forward_error(label);
    auto& native = c.app.platform();
    // The lambda borrows `label`, a local of this call. That holds because on_main_thread waits
    // for the answer; work that is posted without waiting would need its own copy.
    auto state = on_main_thread(c, [&native, &label] { return native.query_window(*label); });
    if (!state) return forward_error(state);
    return reply(answer(*state));
  };
}

// Answers from the registry alone, with no `label` check and no trip to the main thread.
result<reply> get_all_windows(const call& c) { return reply(json(c.app.windows().window_labels())); }

// ---- Actions ----------------------------------------------------------------------------

struct action_command {
  std::string_view command;
  window_action action;
};

const action_command actions[] = {
    {"set_focus", window_action::focus},
    {"show", window_action::show},
    {"unminimize", window_action::unminimize},
    {"destroy", window_action::destroy},
    {"close", window_action::close},
    {"hide", window_action::hide},
    {"center", window_action::center},
    {"maximize", window_action::maximize},
    {"unmaximize", window_action::unmaximize},
    {"minimize", window_action::minimize},
    {"start_dragging", window_action::start_dragging},
};

// Makes a handler that performs one fixed action. The enum value is captured by copy, so the
// handler does not depend on the table row it came from. Success carries no information beyond
// null.
command_handler act(window_action action) {
  return [action](const call& c) -> result<reply> {
    auto label = target_window(c);
    if (!label) return forward_error(label);
    auto& native = c.app.platform();
    auto done = on_main_thread(c, [&native, &label, action] { return native.act_on_window(*label, action); });
    if (!done) return forward_error(done);
    return null();
  };
}

// Maximises or restores the window, deciding on the main thread from its state there.
// The double-click on a drag region asks for this: a window the user may not resize stays
// as it is, and one that may not be maximised is not.
result<void> toggle(platform::platform& native, const std::string& label, bool respect_settings) {
  auto state = native.query_window(label);
  if (!state) return forward_error(state);
  // Leaving the window alone counts as success, so the caller gets null and cannot tell it from a
  // real toggle.
  if (respect_settings && !state->resizable) return {};
  // Tested before `maximizable`, so a window that is already maximised can still be restored when
  // maximising is not allowed. With respect_settings, resizable true, maximized true and
  // maximizable false, this line unmaximises it; with maximized false, the next line leaves it
  // alone.
  if (state->maximized) return native.act_on_window(label, window_action::unmaximize);
  if (respect_settings && !state->maximizable) return {};
  return native.act_on_window(label, window_action::maximize);
}

command_handler toggle_maximize(bool respect_settings) {
  return [respect_settings](const call& c) -> result<reply> {
    auto label = target_window(c);
    if (!label) return forward_error(label);
    auto& native = c.app.platform();
    // The query and the action go over as one piece of work. Posted separately, the window could
    // change state between them and the toggle would go the wrong way.
    auto done =
        on_main_thread(c, [&native, &label, respect_settings] { return toggle(native, *label, respect_settings); });
    if (!done) return forward_error(done);
    return null();
  };
}

// ---- The application's badge --------------------------------------------------------------

result<std::int64_t> to_i64(const json& v) {
  // Must come before the is_number_integer test, which is also true for unsigned values.
  // 9223372036854775807 passes; 9223372036854775808 is refused here, where the conversion below
  // would have turned it into a negative number.
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return fail("invalid value: " + json_text::describe(v) + ", expected i64");
  if (v.is_number_integer()) return v.get<std::int64_t>();
  // Floating-point numbers end here too, even whole ones such as 3.0, because the JSON library
  // stores them as a separate type.
  return fail(json_text::invalid_type(v, "i64"));
}

// The badge belongs to the application whatever window `label` names; an unknown label
// still fails.
result<reply> set_badge_count(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto count = args::optional<std::int64_t>(c, "value", to_i64);
  if (!count) return forward_error(count);
  auto& native = c.app.platform();
  const std::string& identifier = c.app.config().identifier;
  // `*count` is itself an optional: a missing value travels on as empty, which is distinct from a
  // count of 0.
  auto done = on_main_thread(c, [&native, &identifier, &count] { return native.set_badge_count(identifier, *count); });
  if (!done) return forward_error(done);
  return null();
}

// ---- Displays and the pointer ---------------------------------------------------------------

result<std::vector<platform::monitor>> every_monitor(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto& native = c.app.platform();
  return on_main_thread(c, [&native] { return native.monitors(); });
}

result<reply> available_monitors(const call& c) {
  auto monitors = every_monitor(c);
  if (!monitors) return forward_error(monitors);
  json list = json::array();
  for (const auto& m : *monitors) list.push_back(monitor_json(m));
  return reply(std::move(list));
}

result<reply> primary_monitor(const call& c) {
  auto monitors = every_monitor(c);
  if (!monitors) return forward_error(monitors);
  // When no monitor is marked primary the answer is null, not an error.
  auto primary = std::find_if(monitors->begin(), monitors->end(), [](const auto& m) { return m.primary; });
  return reply(primary == monitors->end() ? json(nullptr) : monitor_json(*primary));
}

// The coordinates are read before the label, so a call with both a bad `x` and an unknown label
// reports `x`. The first monitor in platform order that contains the point wins, and a point
// outside them all answers null.
result<reply> monitor_from_point(const call& c) {
  auto x = args::required<double>(c, "x", args::to_f64);
  if (!x) return forward_error(x);
  auto y = args::required<double>(c, "y", args::to_f64);
  if (!y) return forward_error(y);
  auto monitors = every_monitor(c);
  if (!monitors) return forward_error(monitors);
  const platform::position point{*x, *y};
  auto holder =
      std::find_if(monitors->begin(), monitors->end(), [&point](const auto& m) { return monitor_contains(m, point); });
  return reply(holder == monitors->end() ? json(nullptr) : monitor_json(*holder));
}

// Leaves the choice of monitor to the platform instead of searching the list. A failure to find
// one is therefore passed on as an error, unlike the null of primary_monitor and
// monitor_from_point.
result<reply> current_monitor(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto& native = c.app.platform();
  auto monitor = on_main_thread(c, [&native, &label] { return native.window_monitor(*label); });
  if (!monitor) return forward_error(monitor);
  return reply(monitor_json(*monitor));
}

// The pointer on the desktop: the answer does not depend on the window, but an unknown
// label still fails.
result<reply> cursor_position(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto& native = c.app.platform();
  auto at = on_main_thread(c, [&native] { return native.cursor_position(); });
  if (!at) return forward_error(at);
  // Each inner pair starts with a string, so the JSON library builds an object with the keys x and
  // y, not an array of arrays.
  return reply(json{{"x", at->x}, {"y", at->y}});
}

}  // namespace

korvandel::app::command_set command_set() {
  // The type is written out in full because plain `command_set` here names this function.
  korvandel::app::command_set set;
  set.name = std::string(name);
  const auto add = [&set](std::string_view command, command_handler handler) {
    // A handler that goes through on_main_thread blocks until the main thread answers, so commands
    // are marked asynchronous to keep that wait on a worker.
    set.commands.push_back({std::string(command), korvandel::app::execution::asynchronous, std::move(handler)});
  };
  add("get_all_windows", get_all_windows);
  for (const auto& g : getters) add(g.command, query(g.answer));
  add("current_monitor", current_monitor);
  add("primary_monitor", primary_monitor);
  add("monitor_from_point", monitor_from_point);
  add("available_monitors", available_monitors);
  add("cursor_position", cursor_position);
  // Both names share one handler maker: `true` obeys the window's resizable and maximizable flags,
  // `false` toggles regardless of them.
  add("internal_toggle_maximize", toggle_maximize(true));
  add("toggle_maximize", toggle_maximize(false));
  for (const auto& a : actions) add(a.command, act(a.action));
  add("set_badge_count", set_badge_count);
  // These arrive as complete commands, so they bypass `add` and keep the execution mode they were
  // built with. The returned vector is a temporary, so its elements can be moved out.
  for (auto& command : setting_commands()) set.commands.push_back(std::move(command));
  return set;
}

}  // namespace korvandel::commands::window
