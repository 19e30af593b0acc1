/*
 * Builds the `webview` command set: a table that pairs each command name with a handler. A handler
 * that works on one webview resolves its label from the call, then reaches the platform through
 * on_main_thread, because the commands are registered as asynchronous. State queries turn the
 * platform's answer into JSON, while changes go through one helper that answers null. Failures at
 * any step are forwarded to the caller unchanged. Operations that would separate a webview from
 * its window are still registered, so that they answer with a clear refusal.
 */
#include "commands/webview/webview_set.hpp"

#include <optional>
#include <string>

#include "app/window_registry.hpp"
#include "bridge/args/arguments.hpp"
#include "commands/webview/command_list.hpp"
#include "commands/window/geometry.hpp"
#include "commands/window/targets.hpp"
#include "commands/window/window_set.hpp"
#include "platform/platform.hpp"

namespace korvandel::commands::webview {
namespace {

using json = nlohmann::json;
using korvandel::app::call;
using korvandel::app::command_handler;
using korvandel::app::reply;
using platform::webview_action;
using window::on_main_thread;
using window::target_webview;
namespace args = bridge::args;

reply null() { return reply(json(nullptr)); }

// Runs `work(platform, label)` on the main thread for the webview the call names and
// answers null.
template <class F>
result<reply> change(const call& c, F work) {
  // A call whose target cannot be resolved stops here, before anything is queued for the main
  // thread.
  auto label = target_webview(c);
  if (!label) return forward_error(label);
  auto& native = c.app.platform();
  // The lambda holds references to this frame's locals, so the work must be finished by the time
  // on_main_thread returns.
  auto done = on_main_thread(c, [&native, &label, &work]() -> result<void> { return work(native, *label); });
  if (!done) return forward_error(done);
  return null();
}

result<reply> get_all_webviews(const call& c) {
  // Starting from an explicit array makes the answer [] rather than null when there are no
  // webviews.
  json list = json::array();
  for (const auto& w : c.app.windows().webviews())
    list.push_back({{"window_label", w.window_label}, {"label", w.label}});
  return reply(std::move(list));
}

// Builds a handler that reads one webview's state and shapes it with `answer`. The parameter is a
// plain function pointer, so only functions and lambdas without captures fit.
command_handler query(json (*answer)(const platform::webview_state&)) {
  return [answer](const call& c) -> result<reply> {
    auto label = target_webview(c);
    if (!label) return forward_error(label);
    auto& native = c.app.platform();
    // Only the platform query runs on the main thread; the JSON is built afterwards from the
    // returned state.
    auto state = on_main_thread(c, [&native, &label] { return native.query_webview(*label); });
    if (!state) return forward_error(state);
    return reply(answer(*state));
  };
}

// Commands that take no argument beyond their target. A new one needs only a row here, since
// command_set registers the whole table.
const std::pair<std::string_view, webview_action> actions[] = {
    {"webview_show", webview_action::show},   {"webview_hide", webview_action::hide},
    {"webview_close", webview_action::close}, {"set_webview_focus", webview_action::focus},
    {"print", webview_action::print},         {"clear_all_browsing_data", webview_action::clear_browsing_data},
};

// The action is captured by value because the handler outlives this call.
command_handler act(webview_action action) {
  return [action](const call& c) {
    return change(c, [action](platform::platform& p, const std::string& l) { return p.act_on_webview(l, action); });
  };
}

result<reply> set_zoom(const call& c) {
  // The factor is read before `change` resolves the label, so a call with both wrong reports the
  // bad factor.
  auto factor = args::required<double>(c, "value", args::to_f64);
  if (!factor) return forward_error(factor);
  return change(c, [&factor](platform::platform& p, const std::string& l) { return p.set_webview_zoom(l, *factor); });
}

// The page sends the colour under `color` and no label (the calling webview); null
// restores the default.
result<reply> set_background_color(const call& c) {
  // Two layers: the result says whether the argument could be read, and the optional inside it is
  // empty for null. Only the outer layer is removed before the platform call.
  auto color = args::optional<platform::rgba>(c, "color", window::to_rgba);
  if (!color) return forward_error(color);
  return change(
      c, [&color](platform::platform& p, const std::string& l) { return p.set_webview_background_color(l, *color); });
}

// Each webview fills its own window here: it cannot be sized, moved or resized apart
// from it, nor added to another window.
command_handler unavailable(std::string_view what, bool names_webview) {
  return [what, names_webview](const call& c) -> result<reply> {
    // With `names_webview` set, a bad target is reported as such before the refusal. Creating a
    // webview has no existing target to resolve, so it passes false.
    if (names_webview) {
      auto label = target_webview(c);
      if (!label) return forward_error(label);
    }
    return fail(std::string(what) + " is not available on this platform");
  };
}

}  // namespace

korvandel::app::command_set command_set() {
  korvandel::app::command_set set;
  set.name = std::string(name);
  const auto add = [&set](std::string_view command, command_handler handler) {
    // Asynchronous execution is what makes the on_main_thread hop in the handlers necessary.
    set.commands.push_back({std::string(command), korvandel::app::execution::asynchronous, std::move(handler)});
  };
  add("get_all_webviews", get_all_webviews);
  add("webview_position", query([](const platform::webview_state& s) { return window::position_json(s.position); }));
  add("webview_size", query([](const platform::webview_state& s) { return window::size_json(s.size); }));
  for (const auto& [command, action] : actions) add(command, act(action));
  add("set_webview_zoom", set_zoom);
  add("set_webview_background_color", set_background_color);
  add("create_webview_window", window::create_from_options);
  add("set_webview_size", unavailable("resizing a webview apart from its window", true));
  add("set_webview_position", unavailable("moving a webview inside its window", true));
  add("set_webview_auto_resize", unavailable("webview auto-resizing", true));
  add("create_webview", unavailable("adding a webview to an existing window", false));
  add("reparent", unavailable("moving a webview to another window", true));
  return set;
}

}  // namespace korvandel::commands::webview
