// The commands on menus and submenus: adding, removing and listing their items.
#include <algorithm>
#include <optional>
#include <string>

#include "bridge/args/arguments.hpp"
#include "commands/image/image.hpp"
#include "commands/menu/descriptions.hpp"
#include "commands/menu/handlers.hpp"
#include "commands/menu/object_builder.hpp"
#include "support/json_text.hpp"

namespace korvandel::commands::menu {
namespace {

using json = nlohmann::json;
using korvandel::app::call;
using korvandel::app::reply;
namespace args = bridge::args;

reply null() { return reply(json(nullptr)); }

// Builds the described items and puts them into the container at `position` (the end when
// absent), then shows the change if the container is part of the application menu.
result<reply> add_items(const state_ptr& state, const call& c, bool at_start) {
  // Arguments are read before going to the main thread, so a malformed call is answered without
  // occupying it.
  auto where = read_target(c);
  if (!where) return forward_error(where);
  auto descriptions = args::required<std::vector<item_description>>(c, "items", parse_descriptions);
  if (!descriptions) return forward_error(descriptions);
  std::optional<std::uint64_t> position;
  // append and insert both come here with `at_start` false; the command's name tells them apart.
  // Only insert takes a position.
  if (c.command == "insert") {
    auto at = args::required<std::uint64_t>(c, "position", args::to_u64);
    if (!at) return forward_error(at);
    position = *at;
  }
  // The lambda captures locals by reference, so it relies on on_main_thread returning only after
  // the body has run. The menu objects are looked up and changed inside it, never outside.
  return on_main_thread(c, [&]() -> result<reply> {
    auto container = find_container(c, where->rid, where->kind);
    if (!container) return forward_error(container);
    auto& children = (*container)->items;
    if (at_start) position = 0;
    // A position equal to the number of items is allowed and means the end: with three items 0 to
    // 3 are valid and 4 fails. Checked before building, so a bad position creates no items.
    if (position && *position > children.size()) {
      return unexpected(menu_error("position " + std::to_string(*position) +
                                   " is past the end of the menu, which has " + std::to_string(children.size()) +
                                   " items"));
    }
    object_builder builder(c, state->channels);
    auto made = builder.build_all(*descriptions);
    if (!made) return forward_error(made);
    // A description may refer to an existing submenu, which could already contain this container.
    // Inserting it would close a loop, and a walk down the items would never end. All new items
    // are checked before the first is inserted, so one refusal leaves the list unchanged.
    for (const auto& item : *made) {
      if (reaches(*item, **container)) return unexpected(menu_error("a submenu cannot be an item of itself"));
    }
    // Inserting the whole range at once keeps its order: prepending A and B to a menu holding C
    // gives A, B, C.
    const auto at = position ? children.begin() + static_cast<std::ptrdiff_t>(*position) : children.end();
    children.insert(at, made->begin(), made->end());
    // Comes after the change to the list, since the refresh is to show the container as it now
    // stands.
    if (auto shown = state->refresh(c.app, **container); !shown) return forward_error(shown);
    return null();
  });
}

// [rid, kind] of an item.
result<target> to_item_ref(const json& v) {
  // Exactly two elements are required. Errors from reading the id or the kind are passed on as
  // they are, so the caller learns which half was wrong.
  if (!v.is_array() || v.size() != 2) return fail(json_text::invalid_type(v, "a tuple of size 2"));
  auto rid = args::to_u32(v[0]);
  if (!rid) return forward_error(rid);
  auto kind = to_item_kind(v[1]);
  if (!kind) return forward_error(kind);
  return target{*rid, *kind};
}

}  // namespace

result<reply> append(const state_ptr& state, const call& c) { return add_items(state, c, false); }
result<reply> prepend(const state_ptr& state, const call& c) { return add_items(state, c, true); }
result<reply> insert(const state_ptr& state, const call& c) { return add_items(state, c, false); }

result<reply> remove(const state_ptr& state, const call& c) {
  auto where = read_target(c);
  if (!where) return forward_error(where);
  auto which = args::required<target>(c, "item", to_item_ref);
  if (!which) return forward_error(which);
  return on_main_thread(c, [&]() -> result<reply> {
    auto container = find_container(c, where->rid, where->kind);
    if (!container) return forward_error(container);
    auto item = find_object(c, which->rid, which->kind);
    if (!item) return forward_error(item);
    auto& children = (*container)->items;
    // Compares object pointers, not ids, and looks at direct children only: an item inside a
    // nested submenu counts as not in this menu. If the same item was added twice, only its first
    // place is cleared.
    const auto found = std::find(children.begin(), children.end(), *item);
    if (found == children.end()) return unexpected(menu_error("the item is not in this menu"));
    children.erase(found);
    if (auto shown = state->refresh(c.app, **container); !shown) return forward_error(shown);
    return null();
  });
}

result<reply> remove_at(const state_ptr& state, const call& c) {
  auto where = read_target(c);
  if (!where) return forward_error(where);
  auto position = args::required<std::uint64_t>(c, "position", args::to_u64);
  if (!position) return forward_error(position);
  return on_main_thread(c, [&]() -> result<reply> {
    auto container = find_container(c, where->rid, where->kind);
    if (!container) return forward_error(container);
    auto& children = (*container)->items;
    // Unlike insert, a position past the end is no error: with three items, position 3 answers
    // null and nothing changes.
    if (*position >= children.size()) return null();
    const auto at = children.begin() + static_cast<std::ptrdiff_t>(*position);
    // Held here because erasing drops the list's own pointer, and the object is still needed for
    // the answer below.
    object_ptr removed = *at;
    children.erase(at);
    if (auto shown = state->refresh(c.app, **container); !shown) return forward_error(shown);
    auto answer = reference_answer(c, removed);
    if (!answer) return forward_error(answer);
    return reply(std::move(*answer));
  });
}

// Answers one reference per direct child, in menu order; nested submenus are not opened.
result<reply> items(const state_ptr&, const call& c) {
  auto where = read_target(c);
  if (!where) return forward_error(where);
  return on_main_thread(c, [&]() -> result<reply> {
    auto container = find_container(c, where->rid, where->kind);
    if (!container) return forward_error(container);
    // Starts as an array so that an empty menu answers [] and not null.
    json list = json::array();
    for (const auto& child : (*container)->items) {
      auto answer = reference_answer(c, child);
      if (!answer) return forward_error(answer);
      list.push_back(std::move(*answer));
    }
    return reply(std::move(list));
  });
}

result<reply> get(const state_ptr&, const call& c) {
  auto where = read_target(c);
  if (!where) return forward_error(where);
  auto id = args::required<std::string>(c, "id", args::to_string);
  if (!id) return forward_error(id);
  return on_main_thread(c, [&]() -> result<reply> {
    auto container = find_container(c, where->rid, where->kind);
    if (!container) return forward_error(container);
    const auto& children = (*container)->items;
    // If several children share the id, the first one wins. No match is answered with null, not
    // with an error.
    const auto found = std::find_if(children.begin(), children.end(), [&id](const auto& o) { return o->id == *id; });
    if (found == children.end()) return null();
    auto answer = reference_answer(c, *found);
    if (!answer) return forward_error(answer);
    return reply(std::move(*answer));
  });
}

}  // namespace korvandel::commands::menu
