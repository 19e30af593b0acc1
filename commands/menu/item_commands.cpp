// The commands on one item: its text, state, key and icon.
#include <optional>
#include <string>

#include "app/menu.hpp"
#include "bridge/args/arguments.hpp"
#include "commands/image/image.hpp"
#include "commands/menu/handlers.hpp"
#include "commands/menu/icon.hpp"
#include "commands/menu/object_builder.hpp"

namespace korvandel::commands::menu {
namespace {

using json = nlohmann::json;
using korvandel::app::call;
using korvandel::app::reply;
namespace args = bridge::args;

reply null() { return reply(json(nullptr)); }

// A kind missing from one of these three lists is refused before its resource id is looked up. A
// menu has no text of its own, so it fails here.
bool has_text(item_kind kind) { return kind != item_kind::menu; }
// Submenus and standard items have text but take no key from a page.
bool has_accelerator(item_kind kind) {
  return kind == item_kind::menu_item || kind == item_kind::check || kind == item_kind::icon;
}
bool has_icon(item_kind kind) { return kind == item_kind::submenu || kind == item_kind::icon; }

// The item named by `rid` and `kind` when `kind` is one that `allowed` accepts.
result<target> read_item(const call& c, bool (*allowed)(item_kind)) {
  auto where = read_target(c);
  if (!where) return forward_error(where);
  // Tested before the lookup, so a kind the command does not serve gives the kind error even when
  // the resource id is invalid as well.
  if (!allowed(where->kind)) return unexpected(unexpected_kind());
  return where;
}

// Reads a fact of the item on the main thread.
template <class F>
result<reply> read_fact(const call& c, bool (*allowed)(item_kind), F fact) {
  auto where = read_item(c, allowed);
  if (!where) return forward_error(where);
  // The lambda may hold references to this function's locals because on_main_thread() waits until
  // the work has finished.
  return on_main_thread(c, [&]() -> result<reply> {
    // Looked up inside the work, so the object is found in the table as it stands when the work
    // runs, not when the arguments were read.
    auto item = find_object(c, where->rid, where->kind);
    if (!item) return forward_error(item);
    return reply(fact(**item));
  });
}

// Changes the item on the main thread and shows the change if the item is part of the
// application menu.
template <class F>
result<reply> change(const state_ptr& state, const call& c, const target& where, F apply) {
  return on_main_thread(c, [&]() -> result<reply> {
    auto item = find_object(c, where.rid, where.kind);
    if (!item) return forward_error(item);
    // The object is changed before refresh() so that the refresh works from the new value. When
    // `apply` fails, refresh() is not reached.
    if (auto applied = apply(**item); !applied) return forward_error(applied);
    if (auto shown = state->refresh(c.app, **item); !shown) return forward_error(shown);
    return null();
  });
}

}  // namespace

// Answers the stored text, which set_text() has passed through menu_text(), so it need not equal
// the argument the page once sent.
result<reply> text(const state_ptr&, const call& c) {
  return read_fact(c, has_text, [](const menu_object& o) { return json(o.text); });
}

result<reply> set_text(const state_ptr& state, const call& c) {
  auto where = read_item(c, has_text);
  if (!where) return forward_error(where);
  auto text = args::required<std::string>(c, "text", args::to_string);
  // Arguments are read before change() is called, so a missing or mistyped one fails without any
  // work on the main thread.
  if (!text) return forward_error(text);
  return change(state, c, *where, [&text](menu_object& o) -> result<void> {
    o.text = korvandel::app::menu_text(*text);
    return {};
  });
}

result<reply> is_enabled(const state_ptr&, const call& c) {
  return read_fact(c, has_text, [](const menu_object& o) { return json(o.enabled); });
}

result<reply> set_enabled(const state_ptr& state, const call& c) {
  auto where = read_item(c, has_text);
  if (!where) return forward_error(where);
  auto enabled = args::required<bool>(c, "enabled", args::to_bool);
  if (!enabled) return forward_error(enabled);
  return change(state, c, *where, [&enabled](menu_object& o) -> result<void> {
    o.enabled = *enabled;
    return {};
  });
}

// The accelerator is optional: when it is left out, accelerator_of() receives an empty optional.
// It is parsed ahead of change(), so a key that cannot be read leaves the item's present one in
// place.
result<reply> set_accelerator(const state_ptr& state, const call& c) {
  auto where = read_item(c, has_accelerator);
  if (!where) return forward_error(where);
  auto text = args::optional<std::string>(c, "accelerator", args::to_string);
  if (!text) return forward_error(text);
  auto accelerator = accelerator_of(*text);
  if (!accelerator) return forward_error(accelerator);
  return change(state, c, *where, [&accelerator](menu_object& o) -> result<void> {
    o.accelerator = *accelerator;
    return {};
  });
}

// Takes only `rid`, as the kind is fixed. A resource id that holds, say, an icon item fails in
// find_object() as an invalid resource id, not as an unexpected kind.
result<reply> is_checked(const state_ptr&, const call& c) {
  auto rid = args::required<std::uint32_t>(c, "rid", args::to_u32);
  if (!rid) return forward_error(rid);
  return on_main_thread(c, [&]() -> result<reply> {
    auto item = find_object(c, *rid, item_kind::check);
    if (!item) return forward_error(item);
    return reply(json((*item)->checked));
  });
}

result<reply> set_checked(const state_ptr& state, const call& c) {
  auto rid = args::required<std::uint32_t>(c, "rid", args::to_u32);
  if (!rid) return forward_error(rid);
  auto checked = args::required<bool>(c, "checked", args::to_bool);
  if (!checked) return forward_error(checked);
  // The target is built by hand because this command has no `kind` argument; find_object() then
  // accepts check items alone.
  return change(state, c, target{*rid, item_kind::check}, [&checked](menu_object& o) -> result<void> {
    o.checked = *checked;
    return {};
  });
}

result<reply> set_icon(const state_ptr& state, const call& c) {
  auto where = read_item(c, has_icon);
  if (!where) return forward_error(where);
  auto icon = args::optional<icon_value>(c, "icon", parse_icon);
  if (!icon) return forward_error(icon);
  return change(state, c, *where, [&c, &icon](menu_object& o) -> result<void> {
    // No icon given means the item loses the one it has.
    if (!*icon) {
      o.icon.reset();
      return {};
    }
    // Image arguments are resolved here, within the work, against the calling webview's table. The
    // item is assigned only after this succeeds, so an unusable image leaves the old icon in
    // place.
    auto shown = to_menu_icon(**icon, image::webview_table(c));
    if (!shown) return forward_error(shown);
    o.icon = std::move(*shown);
    return {};
  });
}

}  // namespace korvandel::commands::menu
