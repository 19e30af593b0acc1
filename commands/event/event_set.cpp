/*
 * Lets pages subscribe to events and send them, all over one shared listener registry. A
 * subscription lives in two places under the same id: a script run in the page ties the event to
 * the page's handler, and a registry entry records the listener natively. Both kinds of emit hand
 * that registry to the delivery functions, and so does the hook that forwards the application's
 * run events. Arguments are read before anything is changed, so a bad one leaves page and registry
 * as they were.
 */
#include "commands/event/event_set.hpp"

#include <string>

#include "bridge/args/arguments.hpp"
#include "bridge/events/emit.hpp"
#include "bridge/events/event_name.hpp"
#include "bridge/events/event_scripts.hpp"
#include "bridge/events/event_target.hpp"
#include "bridge/events/script_delivery.hpp"
#include "bridge/events/window_events.hpp"
#include "bridge/js/script_template.hpp"
#include "commands/event/command_list.hpp"

namespace korvandel::commands::event {

// Defined in another source file. A const at namespace scope is local to its file by default, so
// `extern` is needed here to reach that definition.
extern const std::string_view plugin_js;
extern const std::string_view unregister_listener_js;

namespace {

using namespace bridge::events;
namespace args = bridge::args;
using json = nlohmann::json;
using app::call;
using app::reply;

result<reply> listen(registry& listeners, const call& c) {
  auto event = args::required<std::string>(c, "event", to_event_name);
  if (!event) return forward_error(event);
  auto target = args::required<event_target>(c, "target", to_event_target);
  if (!target) return forward_error(target);
  auto handler = args::required<std::uint32_t>(c, "handler", args::to_u32);
  if (!handler) return forward_error(handler);

  // Drawn before the script is built, because the script, the registry entry and the reply must
  // all carry the same id: the page passes it back as `eventId` to unlisten.
  const std::uint32_t id = listeners.next_event_id();
  auto evaluated = evaluate_and_wait(c.app, c.webview_label, listen_script(*event, id, *target, *handler));
  if (!evaluated) return forward_error(evaluated);
  // Registered only once the page has run the script. If the evaluation fails, the command has
  // returned by now and the registry holds no entry for a handler the page never got.
  listeners.add(c.webview_label, *event, id, std::move(*target));
  return reply(json(id));
}

// Touches the registry only, no script is run in the page. The reply is null whether or not an
// entry matched, so unlistening twice is no error.
result<reply> unlisten(registry& listeners, const call& c) {
  auto event = args::required<std::string>(c, "event", to_event_name);
  if (!event) return forward_error(event);
  auto id = args::required<std::uint32_t>(c, "eventId", args::to_u32);
  if (!id) return forward_error(id);
  // Only the calling webview's own listeners: event ids are unique per application, so this
  // is every entry with the id under the name.
  listeners.remove(c.webview_label, *event, *id);
  return reply(json(nullptr));
}

result<reply> emit_command(const registry& listeners, const call& c) {
  auto event = args::required<std::string>(c, "event", to_event_name);
  if (!event) return forward_error(event);
  auto payload = args::optional<json>(c, "payload", args::to_json);
  if (!payload) return forward_error(payload);
  // An absent payload goes out as JSON null. The reply says nothing about how many listeners there
  // were.
  emit(c.app, listeners, *event, payload->value_or(json(nullptr)));
  return reply(json(nullptr));
}

// Reads the target before the event name, so when both are bad the error is about `target`.
result<reply> emit_to_command(const registry& listeners, const call& c) {
  auto target = args::required<event_target>(c, "target", to_event_target);
  if (!target) return forward_error(target);
  auto event = args::required<std::string>(c, "event", to_event_name);
  if (!event) return forward_error(event);
  auto payload = args::optional<json>(c, "payload", args::to_json);
  if (!payload) return forward_error(payload);
  emit_to(c.app, listeners, *target, *event, payload->value_or(json(nullptr)));
  return reply(json(nullptr));
}

}  // namespace

// Each handler and the event hook hold their own shared pointer to the registry, which keeps it
// alive as long as any of them exists.
app::command_set command_set(std::shared_ptr<registry> listeners) {
  using app::execution;
  app::command_set set;
  set.name = std::string(name);
  set.commands = {
      {"listen", execution::asynchronous, [listeners](const call& c) { return listen(*listeners, c); }},
      {"unlisten", execution::asynchronous, [listeners](const call& c) { return unlisten(*listeners, c); }},
      {"emit", execution::asynchronous, [listeners](const call& c) { return emit_command(*listeners, c); }},
      {"emit_to", execution::asynchronous, [listeners](const call& c) { return emit_to_command(*listeners, c); }},
  };
  set.scripts = {{page_script(), true}};
  // The shell's window events reach the pages through this set's listeners.
  set.on_event = [listeners](app::app_handle& app, const app::run_event& event) {
    // A page gone with its web process takes its listeners along: a close held back by one
    // of them would otherwise keep the window from closing for good.
    if (event.type == app::run_event::kind::page_gone) listeners->remove_webview(event.label);
    // Forwarded after the removal above, so a page_gone event is handed on with a registry that no
    // longer lists the page it is about.
    forward_run_event(app, *listeners, event);
  };
  return set;
}

std::string page_script() {
  using bridge::template_value;
  return bridge::render_template(
      plugin_js, {template_value::raw("unregister_listener_function", std::string(unregister_listener_js))});
}

}  // namespace korvandel::commands::event
