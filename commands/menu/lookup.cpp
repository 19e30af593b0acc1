// Finding menu objects by resource id, and handing them out under new ones.
#include "bridge/args/arguments.hpp"
#include "commands/image/image.hpp"
#include "commands/menu/handlers.hpp"

namespace korvandel::commands::menu {

using json = nlohmann::json;
using korvandel::app::call;
namespace args = bridge::args;

// The kind must match as well as the id. If id 7 holds a check item, asking for it as a submenu
// fails with the same error as an id that holds nothing.
result<object_ptr> find_object(const call& c, korvandel::app::resource_id rid, item_kind kind) {
  auto found = image::webview_table(c).get<menu_object>(rid);
  if (!found || found->kind != kind) return unexpected(image::invalid_resource(rid));
  return found;
}

result<object_ptr> find_container(const call& c, korvandel::app::resource_id rid, item_kind kind) {
  if (kind != item_kind::menu && kind != item_kind::submenu) return unexpected(unexpected_kind());
  return find_object(c, rid, kind);
}

// Each call inserts a new table entry, so one object can be known under several ids; an answer
// looks like [12, "open"].
result<json> new_object_answer(const call& c, const object_ptr& object) {
  auto rid = image::webview_table(c).insert(object);
  if (!rid) return forward_error(rid);
  return json::array({*rid, object->id});
}

// The kind is added for callers that cannot know it beforehand, since find_object() needs it
// together with the id.
result<json> reference_answer(const call& c, const object_ptr& object) {
  auto rid = image::webview_table(c).insert(object);
  if (!rid) return forward_error(rid);
  return json::array({*rid, object->id, kind_name(object->kind)});
}

result<target> read_target(const call& c) {
  auto rid = args::required<std::uint32_t>(c, "rid", args::to_u32);
  if (!rid) return forward_error(rid);
  auto kind = args::required<item_kind>(c, "kind", to_item_kind);
  if (!kind) return forward_error(kind);
  return target{*rid, *kind};
}

}  // namespace korvandel::commands::menu
