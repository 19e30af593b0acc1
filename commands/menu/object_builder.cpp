/*
 * Turns parsed descriptions and options into menu objects, with submenus and their items built
 * recursively. A description either yields an object already in the webview's resource table or
 * makes a new one. Parts that can fail on their own, such as accelerators and icons, are resolved
 * before an object takes an id or registers a channel. The first failure ends the build, and the
 * new objects made so far are let go with it.
 */
#include "commands/menu/object_builder.hpp"

#include <utility>

#include "app/config.hpp"
#include "app/context.hpp"
#include "app/managed_state.hpp"
#include "app/menu.hpp"
#include "bridge/args/arguments.hpp"
#include "bridge/channels/data_queue.hpp"
#include "commands/image/image.hpp"
#include "commands/menu/accelerator.hpp"

namespace korvandel::commands::menu {

// An absent text is a success holding an empty optional, which callers must tell apart from a
// failed parse.
result<std::optional<platform::accelerator>> accelerator_of(const std::optional<std::string>& text) {
  if (!text) return std::optional<platform::accelerator>{};
  auto parsed = parse_accelerator(*text);
  if (!parsed) return unexpected(menu_error(parsed.error().message));
  return std::optional<platform::accelerator>(std::move(*parsed));
}

// A given id is used as it stands, even when empty or already used by another item.
std::string object_builder::id_or_next(const std::optional<std::string>& id) const {
  return id ? *id : korvandel::app::next_menu_id(call_.app);
}

result<std::optional<platform::menu_icon>> object_builder::icon_of(const std::optional<icon_value>& icon) const {
  if (!icon) return std::optional<platform::menu_icon>{};
  auto shown = to_menu_icon(*icon, image::webview_table(call_));
  if (!shown) return forward_error(shown);
  return std::optional<platform::menu_icon>(std::move(*shown));
}

// Shared by plain, check and icon items; the caller adds the state or icon afterwards.
result<object_ptr> object_builder::item(item_kind kind, const item_fields& fields) {
  auto accelerator = accelerator_of(fields.accelerator);
  if (!accelerator) return forward_error(accelerator);
  auto o = std::make_shared<menu_object>(kind, id_or_next(fields.id));
  o->text = korvandel::app::menu_text(fields.text);
  o->enabled = fields.enabled.value_or(true);
  o->accelerator = std::move(*accelerator);
  if (fields.handler) {
    // The key is the object's final id, given or generated, because menu_state::activated looks
    // the channel up by that id.
    o->channel_registration =
        channels_.add(o->id, bridge::channels::channel(call_.app, call_.webview_label, *fields.handler,
                                                       call_.app.managed().get<bridge::channels::data_queue>()));
  }
  return o;
}

result<object_ptr> object_builder::predefined(const predefined_value& value, const std::optional<std::string>& text) {
  const std::string& app_name = call_.app.package().name;
  auto o = std::make_shared<menu_object>(item_kind::predefined, korvandel::app::next_menu_id(call_.app));
  o->role = value.role;
  // A given text wins even when empty; the standard text is used only when none was given.
  o->text = korvandel::app::menu_text(text ? *text : korvandel::app::standard_text(value.role, app_name));
  o->accelerator = korvandel::app::standard_accelerator(value.role);
  // About without metadata leaves `about` empty, and no icon is looked up.
  if (value.about) {
    auto about = to_about_info(*value.about, app_name, call_.app.config().version, image::webview_table(call_));
    if (!about) return forward_error(about);
    o->about = std::move(*about);
  }
  return o;
}

result<object_ptr> object_builder::submenu(const std::optional<std::string>& id, const std::string& text,
                                           std::optional<bool> enabled, const std::optional<icon_value>& icon,
                                           const std::vector<item_description>& items) {
  auto shown_icon = icon_of(icon);
  if (!shown_icon) return forward_error(shown_icon);
  // The id is taken before the children are built, so a generated id is drawn ahead of those of
  // its items.
  auto o = std::make_shared<menu_object>(item_kind::submenu, id_or_next(id));
  o->text = korvandel::app::menu_text(text);
  o->enabled = enabled.value_or(true);
  o->icon = std::move(*shown_icon);
  auto children = build_all(items);
  if (!children) return forward_error(children);
  o->items = std::move(*children);
  return o;
}

result<object_ptr> object_builder::build(const item_description& description) {
  const auto& shape = description.shape;
  // Nothing is made for an existing item: the same object is shared, so a later change to it
  // reaches every menu that holds it.
  if (const auto* existing = std::get_if<existing_item>(&shape)) {
    // A menu is never an item of another.
    if (existing->kind == item_kind::menu) return unexpected(unexpected_kind());
    auto found = image::webview_table(call_).get<menu_object>(existing->rid);
    // The kind must match too: a resource id of a check item described as a submenu fails just
    // like an unknown id.
    if (!found || found->kind != existing->kind) return unexpected(image::invalid_resource(existing->rid));
    return found;
  }
  if (const auto* standard = std::get_if<predefined_description>(&shape))
    return predefined(standard->item, standard->text);
  if (const auto* check = std::get_if<check_description>(&shape)) {
    auto made = item(item_kind::check, check->fields);
    // A failed result skips this and is returned unchanged.
    if (made) (*made)->checked = check->checked;
    return made;
  }
  if (const auto* with_icon = std::get_if<icon_description>(&shape)) {
    auto shown_icon = icon_of(with_icon->icon);
    if (!shown_icon) return forward_error(shown_icon);
    auto made = item(item_kind::icon, with_icon->fields);
    if (made) (*made)->icon = std::move(*shown_icon);
    return made;
  }
  if (const auto* sub = std::get_if<submenu_description>(&shape)) {
    return submenu(sub->id, sub->text, sub->enabled, sub->icon, sub->items);
  }
  // The other shapes were ruled out above, so the description must be a plain one here; std::get
  // would throw for a shape added without its own branch.
  return item(item_kind::menu_item, std::get<plain_description>(shape).fields);
}

result<std::vector<object_ptr>> object_builder::build_all(const std::vector<item_description>& descriptions) {
  std::vector<object_ptr> out;
  out.reserve(descriptions.size());
  for (const auto& description : descriptions) {
    auto made = build(description);
    // Stops at the first failure, so the caller gets either all objects, in the order described,
    // or none.
    if (!made) return forward_error(made);
    out.push_back(std::move(*made));
  }
  return out;
}

result<object_ptr> object_builder::make(item_kind kind, const new_options& options) {
  const std::vector<item_description> none;
  // Choosing between two named vectors lets `items` refer to the page's list without a copy;
  // `none` must therefore outlive every use of it.
  const auto& items = options.items ? *options.items : none;
  switch (kind) {
    case item_kind::menu: {
      auto o = std::make_shared<menu_object>(item_kind::menu, id_or_next(options.id));
      auto children = build_all(items);
      if (!children) return forward_error(children);
      o->items = std::move(*children);
      return o;
    }
    case item_kind::submenu:
      return submenu(options.id, options.text.value_or(""), options.enabled, options.icon, items);
    case item_kind::predefined:
      // Only this kind needs `item`; the failure is reported against the `options` argument of the
      // running command.
      if (!options.item) {
        return unexpected(bridge::args::argument_error("options", call_.command, "missing field `item`"));
      }
      return predefined(*options.item, options.text);
    case item_kind::menu_item:
    case item_kind::check:
    case item_kind::icon:
      break;
  }
  // For plain and check items an icon option is ignored and never resolved, so a bad one causes no
  // failure.
  auto shown_icon = icon_of(kind == item_kind::icon ? options.icon : std::nullopt);
  if (!shown_icon) return forward_error(shown_icon);
  // The last field is the handler, left empty so that item registers no channel for this object.
  // Handlers inside nested item descriptions are still registered by build.
  const item_fields fields{options.id, options.text.value_or(""), options.enabled, options.accelerator, std::nullopt};
  auto made = item(kind, fields);
  if (!made) return forward_error(made);
  (*made)->checked = kind == item_kind::check && options.checked.value_or(false);
  (*made)->icon = std::move(*shown_icon);
  return made;
}

}  // namespace korvandel::commands::menu
