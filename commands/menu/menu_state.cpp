/*
 * Keeps the recorded application menu in step with the one the platform shows. The start-up menu
 * is adopted as objects, and later menus are converted, handed to the platform and then recorded.
 * The platform gets a converted copy, so a change to an object shows only after the whole menu is
 * installed again, which refresh and activated do.
 */
#include "commands/menu/menu_state.hpp"

#include <unordered_set>
#include <utility>

#include "app/config.hpp"
#include "app/context.hpp"
#include "platform/platform.hpp"

namespace korvandel::commands::menu {

void menu_state::adopt(const korvandel::app::menu_bar& bar) {
  app_menu = from_menu_bar(bar);
  app_menu_shown = bar.menu.shown;
  for (const auto& sub : app_menu->items) {
    // The recorded submenu is the object the application menu itself holds, which lets install
    // find it by address.
    if (sub->id == bar.menu.window_menu_id) windows_menu = sub;
    if (sub->id == bar.menu.help_menu_id) help_menu = sub;
  }
}

result<void> menu_state::install(const korvandel::app::app_handle& app, object_ptr menu, bool shown) {
  auto submenus = to_platform_items(*menu);
  if (!submenus) return forward_error(submenus);
  platform::application_menu bar;
  bar.submenus = std::move(*submenus);
  // A recorded submenu is named only when the new menu contains it, so the platform gets no id
  // that is absent from the bar.
  if (windows_menu && reaches(*menu, *windows_menu)) bar.window_menu_id = windows_menu->id;
  if (help_menu && reaches(*menu, *help_menu)) bar.help_menu_id = help_menu->id;
  bar.about.name = app.package().name;
  bar.about.version = app.config().version;
  bar.shown = shown;
  if (auto installed = app.platform().set_application_menu(bar); !installed) {
    return unexpected(menu_error(installed.error().message));
  }
  // Recorded only after the platform accepted the bar; on failure the previous menu stays current.
  app_menu = std::move(menu);
  app_menu_shown = shown;
  return {};
}

result<void> menu_state::refresh(const korvandel::app::app_handle& app, const menu_object& changed) {
  if (!app_menu || !reaches(*app_menu, changed)) return {};
  return install(app, app_menu, app_menu_shown);
}

void menu_state::activated(const korvandel::app::app_handle& app, const std::string& id) {
  // Only a shown menu can be activated: the application menu or the last popup.
  std::unordered_set<const menu_object*> flipped;
  bool in_bar = false;
  for (const auto& shown : {app_menu, last_popup}) {
    if (!shown) continue;
    for (const auto& item : find_by_id(shown, id)) {
      // An item in both the application menu and the popup flips once; a second flip would undo
      // the first.
      if (item->kind != item_kind::check || !flipped.insert(item.get()).second) continue;
      item->checked = !item->checked;
      in_bar = in_bar || (app_menu && reaches(*app_menu, *item));
    }
  }
  // Nobody waits for the answer: a failure leaves the bar as it was.
  if (in_bar) (void)install(app, app_menu, app_menu_shown);
  if (auto channel = channels.find(id)) (void)channel->send(nlohmann::json(id));
}

}  // namespace korvandel::commands::menu
