/*
 * Builds the menu command set: it binds the handlers to one shared menu_state and implements those
 * that create menus, install them or pop them up. A handler reads its arguments on the calling
 * thread, then does its lookups and changes through on_main_thread(), where the objects and the
 * shared state are touched. Objects go back to the page as new resource ids. The set's setup hook
 * puts the startup menu into the state, and its event hook passes on menu activations and forgets
 * the menus of destroyed windows.
 */
#include "commands/menu/menu_set.hpp"

#include <optional>
#include <string>
#include <utility>

#include "app/managed_state.hpp"
#include "app/menu.hpp"
#include "app/window_registry.hpp"
#include "bridge/args/arguments.hpp"
#include "bridge/channels/channel.hpp"
#include "bridge/channels/data_queue.hpp"
#include "commands/image/image.hpp"
#include "commands/menu/command_list.hpp"
#include "commands/menu/descriptions.hpp"
#include "commands/menu/handlers.hpp"
#include "commands/menu/object_builder.hpp"
#include "commands/window/geometry.hpp"

namespace korvandel::commands::menu {

using json = nlohmann::json;
using korvandel::app::call;
using korvandel::app::reply;
namespace args = bridge::args;

namespace {

reply null() { return reply(json(nullptr)); }

// Wraps a JSON result as a reply, so the handlers below can return new_object_answer() directly.
result<reply> answer(result<json> answered) {
  if (!answered) return forward_error(answered);
  return reply(std::move(*answered));
}

result<reply> make_new(const state_ptr& state, const call& c) {
  auto kind = args::required<item_kind>(c, "kind", to_item_kind);
  if (!kind) return forward_error(kind);
  auto options = args::optional<new_options>(c, "options", parse_new_options);
  if (!options) return forward_error(options);
  // Read before the object is built, so a bad `handler` argument fails without creating anything.
  auto channel = bridge::channels::channel_argument(c, "handler", c.app.managed().get<bridge::channels::data_queue>());
  if (!channel) return forward_error(channel);
  return on_main_thread(c, [&]() -> result<reply> {
    object_builder builder(c, state->channels);
    // Left-out options count as options with every key unset. The object must exist before
    // `handler` is registered, because the registration uses its id. The token is kept in the
    // object, which ties the channel's life to it; a later object with the same id takes the
    // channel entry over.
    auto made = builder.make(*kind, options->value_or(new_options{}));
    if (!made) return forward_error(made);
    (*made)->channel_registration = state->channels.add((*made)->id, *channel);
    return answer(new_object_answer(c, *made));
  });
}

// The default menu is only built and handed out. It is not installed, so a page that wants it
// shown has to pass the new resource id to set_as_app_menu.
result<reply> create_default(const state_ptr&, const call& c) {
  return on_main_thread(c, [&c]() -> result<reply> {
    return answer(new_object_answer(c, from_menu_bar(korvandel::app::default_menu(c.app))));
  });
}

// The `window` argument, or the caller's window; nothing when it names no window.
result<std::optional<std::string>> target_window(const call& c) {
  auto named = args::optional<std::string>(c, "window", args::to_string);
  if (!named) return forward_error(named);
  std::string label = named->value_or(c.window_label);
  // An unknown label is no error here. If `window` names one that has been closed, the result is
  // an empty optional, and the callers answer null instead of failing.
  if (!c.app.windows().has_window(label)) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(label));
}

result<reply> set_as_app_menu(const state_ptr& state, const call& c) {
  auto rid = args::required<std::uint32_t>(c, "rid", args::to_u32);
  if (!rid) return forward_error(rid);
  return on_main_thread(c, [&]() -> result<reply> {
    auto menu = find_object(c, *rid, item_kind::menu);
    if (!menu) return forward_error(menu);
    // Taken before install(), as the state's application menu may be a different one afterwards.
    // The copy also lets the old menu be handed back to the page.
    object_ptr previous = state->app_menu;
    // A menu the page installs is drawn as the windows' menu bar.
    if (auto installed = state->install(c.app, *menu, true); !installed) return forward_error(installed);
    if (!previous) return null();
    return answer(new_object_answer(c, previous));
  });
}

// Recorded only: the application menu is what windows show.
result<reply> set_as_window_menu(const state_ptr& state, const call& c) {
  auto rid = args::required<std::uint32_t>(c, "rid", args::to_u32);
  if (!rid) return forward_error(rid);
  auto label = target_window(c);
  if (!label) return forward_error(label);
  return on_main_thread(c, [&]() -> result<reply> {
    auto menu = find_object(c, *rid, item_kind::menu);
    if (!menu) return forward_error(menu);
    // Checked after the menu lookup, so an invalid resource id is reported even when the window
    // does not exist.
    if (!*label) return null();
    // Indexing creates an empty slot for a window that had no menu yet, so the first call for a
    // window yields no previous object and answers null.
    object_ptr previous = std::exchange(state->window_menus[**label], *menu);
    if (!previous) return null();
    return answer(new_object_answer(c, previous));
  });
}

result<reply> popup(const state_ptr& state, const call& c) {
  auto where = read_target(c);
  if (!where) return forward_error(where);
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto at = args::optional<window::wrapped_position>(c, "at", window::to_wrapped_position);
  if (!at) return forward_error(at);
  return on_main_thread(c, [&]() -> result<reply> {
    auto menu = find_container(c, where->rid, where->kind);
    if (!menu) return forward_error(menu);
    if (!*label) return null();
    auto& native = c.app.platform();
    // Stays empty when the page gives no position, and is passed to the platform that way.
    std::optional<platform::position> logical;
    if (*at) {
      double scale = 1;
      // Only a physical position needs the window's scale factor, so only then is the window
      // queried. Any other position is converted with a scale of 1.
      if ((*at)->kind == window::unit::physical) {
        auto facts = native.query_window(**label);
        if (!facts) return unexpected(menu_error(facts.error().message));
        scale = facts->scale_factor;
      }
      logical = (*at)->logical(scale);
    }
    auto items = to_platform_items(**menu);
    if (!items) return forward_error(items);
    if (auto shown = native.popup_menu(**label, *items, logical); !shown) {
      return unexpected(menu_error(shown.error().message));
    }
    // Recorded only once the platform has accepted the popup; a failed one leaves the earlier
    // record as it was.
    state->last_popup = *menu;
    return null();
  });
}

// The Window and Help menus have no counterpart here beyond the record: the submenu's id
// goes with the application menu to the platform.
result<reply> record_submenu(const call& c, object_ptr& slot) {
  auto rid = args::required<std::uint32_t>(c, "rid", args::to_u32);
  if (!rid) return forward_error(rid);
  // `slot` refers to a field of the shared state, so it is written on the main thread. It is set
  // only after the lookup succeeds, and the submenu it held before is not answered to the page.
  return on_main_thread(c, [&]() -> result<reply> {
    auto submenu = find_object(c, *rid, item_kind::submenu);
    if (!submenu) return forward_error(submenu);
    slot = *submenu;
    return null();
  });
}

result<reply> set_as_windows_menu(const state_ptr& state, const call& c) {
  return record_submenu(c, state->windows_menu);
}
result<reply> set_as_help_menu(const state_ptr& state, const call& c) { return record_submenu(c, state->help_menu); }

}  // namespace

korvandel::app::command_set command_set() {
  using korvandel::app::execution;
  // One state for the whole set. The commands and both hooks capture the pointer by value, which
  // keeps the state alive after this function returns.
  auto state = std::make_shared<menu_state>();
  korvandel::app::command_set set;
  set.name = std::string(name);
  // Adapts a handler taking (state, call) to the one-argument form the command table stores.
  const auto with_state = [state](handler h) { return [state, h](const call& c) { return h(state, c); }; };
  const auto sync = execution::synchronous;
  const auto async = execution::asynchronous;
  set.commands = {
      {"new", sync, with_state(make_new)},
      {"append", sync, with_state(append)},
      {"prepend", sync, with_state(prepend)},
      {"insert", sync, with_state(insert)},
      {"remove", sync, with_state(remove)},
      {"remove_at", sync, with_state(remove_at)},
      {"items", sync, with_state(items)},
      {"get", sync, with_state(get)},
      {"popup", async, with_state(popup)},
      {"create_default", sync, with_state(create_default)},
      {"set_as_app_menu", async, with_state(set_as_app_menu)},
      {"set_as_window_menu", async, with_state(set_as_window_menu)},
      {"text", sync, with_state(text)},
      {"set_text", sync, with_state(set_text)},
      {"is_enabled", sync, with_state(is_enabled)},
      {"set_enabled", sync, with_state(set_enabled)},
      {"set_accelerator", sync, with_state(set_accelerator)},
      {"set_as_windows_menu_for_nsapp", sync, with_state(set_as_windows_menu)},
      {"set_as_help_menu_for_nsapp", sync, with_state(set_as_help_menu)},
      {"is_checked", sync, with_state(is_checked)},
      {"set_checked", sync, with_state(set_checked)},
      {"set_icon", sync, with_state(set_icon)},
  };
  set.setup = [state](korvandel::app::app_handle& app, const json&) -> result<void> {
    // Without a startup menu nothing is adopted and setup still succeeds.
    if (auto bar = korvandel::app::startup_menu(app)) state->adopt(*bar);
    return {};
  };
  set.on_event = [state](korvandel::app::app_handle& app, const korvandel::app::run_event& e) {
    // The event's label means different things by type: here it is handed on as the activated
    // item's id, below it is a window label.
    if (e.type == korvandel::app::run_event::kind::menu) state->activated(app, e.label);
    // Without this the map would hold on to a destroyed window's menu, and a new window with the
    // same label would be answered that menu as its previous one. Erasing a label that has no
    // entry does nothing.
    if (e.type == korvandel::app::run_event::kind::window_destroyed) state->window_menus.erase(e.label);
  };
  return set;
}

}  // namespace korvandel::commands::menu
