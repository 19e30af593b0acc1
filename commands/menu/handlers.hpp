#pragma once
// The menu set's handlers and what they share: finding objects by resource id, answering
// with new resource ids, and doing the work on the main thread.
#include <memory>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/command_set.hpp"
#include "commands/menu/menu_state.hpp"
#include "commands/menu/model.hpp"
#include "platform/platform.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::menu {

using state_ptr = std::shared_ptr<menu_state>;
using handler = result<korvandel::app::reply> (*)(const state_ptr&, const korvandel::app::call&);

// Runs `work` (which answers a result) on the main thread and waits for it; at once when
// the caller is already there.
template <class F>
auto on_main_thread(const korvandel::app::call& call, F work) -> std::invoke_result_t<F> {
  auto done = call.app.platform().post_and_wait(std::move(work));
  if (!done) return unexpected(menu_error(done.error().message));
  return std::move(*done);
}

// The object of kind `kind` under `rid` in the caller's table, else
// "The resource id N is invalid.".
[[nodiscard]] result<object_ptr> find_object(const korvandel::app::call& call, korvandel::app::resource_id rid,
                                             item_kind kind);
// The same for a menu or submenu; other kinds fail with "unexpected menu item kind".
[[nodiscard]] result<object_ptr> find_container(const korvandel::app::call& call, korvandel::app::resource_id rid,
                                                item_kind kind);

// `object` under a new resource id in the caller's table, answered as [rid, id] or as
// [rid, id, kind].
[[nodiscard]] result<nlohmann::json> new_object_answer(const korvandel::app::call& call, const object_ptr& object);
[[nodiscard]] result<nlohmann::json> reference_answer(const korvandel::app::call& call, const object_ptr& object);

// The `rid` and `kind` arguments.
struct target {
  korvandel::app::resource_id rid = 0;
  item_kind kind = item_kind::menu;
};
[[nodiscard]] result<target> read_target(const korvandel::app::call& call);

// Containers: append, prepend, insert, remove, remove_at, items, get.
result<korvandel::app::reply> append(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> prepend(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> insert(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> remove(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> remove_at(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> items(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> get(const state_ptr& state, const korvandel::app::call& call);

// Items: text, set_text, is_enabled, set_enabled, set_accelerator, is_checked, set_checked,
// set_icon.
result<korvandel::app::reply> text(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> set_text(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> is_enabled(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> set_enabled(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> set_accelerator(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> is_checked(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> set_checked(const state_ptr& state, const korvandel::app::call& call);
result<korvandel::app::reply> set_icon(const state_ptr& state, const korvandel::app::call& call);

}  // namespace korvandel::commands::menu
