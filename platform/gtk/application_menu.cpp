// The application menu: a GMenu model installed as the menu bar, one action per item with
// its accelerator, and the standard items' roles.
#include <string>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {
namespace {

std::string accel_text(const accelerator& a) {
  std::string text;
  if (a.command || a.control) text += "<Control>";
  if (a.shift) text += "<Shift>";
  if (a.option) text += "<Alt>";
  return text + a.key;
}

}  // namespace

result<void> gtk_platform::set_application_menu(const application_menu& menu) {
  menu_ = menu;
  if (started_) install_menu();
  return {};
}

void gtk_platform::install_menu() {
  if (!app_ || menu_.submenus.empty()) return;
  actions_.clear();
  object_ptr<GMenu> bar(g_menu_new());
  for (const auto& sub : menu_.submenus) {
    g_menu_append_submenu(bar.get(), sub.text.c_str(), G_MENU_MODEL(build_menu(sub).get()));
  }
  gtk_application_set_menubar(app_.get(), G_MENU_MODEL(bar.get()));
}

// A submenu: separators become section boundaries, as GMenu models them.
object_ptr<GMenu> gtk_platform::build_menu(const menu_item& sub) {
  object_ptr<GMenu> menu(g_menu_new());
  object_ptr<GMenu> section(g_menu_new());
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    section.reset(g_menu_new());
  };
  for (const auto& item : sub.children) {
    if (item.role == menu_role::separator) {
      flush();
    } else if (item.role == menu_role::submenu) {
      g_menu_append_submenu(section.get(), item.text.c_str(), G_MENU_MODEL(build_menu(item).get()));
    } else {
      std::string action = "item" + std::to_string(actions_.size());
      auto entry = std::make_unique<menu_action>(menu_action{item.id, item.role, this});
      object_ptr<GSimpleAction> simple(g_simple_action_new(action.c_str(), nullptr));
      g_simple_action_set_enabled(simple.get(), item.enabled);
      g_signal_connect(simple.get(), "activate", G_CALLBACK(on_menu_action), entry.get());
      g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(simple.get()));
      std::string detailed = "app." + action;
      g_menu_append(section.get(), item.text.c_str(), detailed.c_str());
      if (item.accel) {
        std::string accel = accel_text(*item.accel);
        const char* accels[] = {accel.c_str(), nullptr};
        gtk_application_set_accels_for_action(app_.get(), detailed.c_str(), accels);
      }
      actions_.push_back(std::move(entry));
    }
  }
  flush();
  return menu;
}

void gtk_platform::on_menu_action(GSimpleAction*, GVariant*, gpointer data) {
  auto* entry = static_cast<menu_action*>(data);
  gtk_platform* p = entry->owner;
  std::string id = entry->id;  // the handler below may rebuild the menu
  p->perform(entry->role);
  p->emit({loop_event::kind::menu_activated, id});
}

void gtk_platform::perform(menu_role role) {
  window_slot* slot = active_slot();
  auto editing = [slot](const char* command) {
    if (slot && slot->webview) webkit_web_view_execute_editing_command(slot->webview, command);
  };
  switch (role) {
    case menu_role::about: {
      GtkWindow* parent = slot ? slot->window : nullptr;
      gtk_show_about_dialog(parent, "program-name", menu_.about.name.c_str(), "version", menu_.about.version.c_str(),
                            nullptr);
      break;
    }
    case menu_role::hide:
      for (auto& [_, s] : windows_) gtk_window_iconify(s->window);
      break;
    case menu_role::quit:
      emit({loop_event::kind::terminate_requested, {}});
      break;
    case menu_role::close_window:
      if (slot) gtk_window_close(slot->window);
      break;
    case menu_role::undo:
      editing(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case menu_role::redo:
      editing(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case menu_role::cut:
      editing(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case menu_role::copy:
      editing(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case menu_role::paste:
      editing(WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case menu_role::select_all:
      editing(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case menu_role::toggle_fullscreen:
      if (slot) slot->fullscreen ? gtk_window_unfullscreen(slot->window) : gtk_window_fullscreen(slot->window);
      break;
    case menu_role::minimize:
      if (slot) gtk_window_iconify(slot->window);
      break;
    case menu_role::zoom:
      if (slot)
        gtk_window_is_maximized(slot->window) ? gtk_window_unmaximize(slot->window)
                                              : gtk_window_maximize(slot->window);
      break;
    case menu_role::bring_all_to_front:
      for (auto& [_, s] : windows_) gtk_window_present(s->window);
      break;
    // The system services, hiding other applications and showing all have no
    // counterpart here: the items exist and do nothing visible.
    case menu_role::services:
    case menu_role::hide_others:
    case menu_role::show_all:
    case menu_role::none:
    case menu_role::separator:
    case menu_role::submenu:
      break;
  }
}

}  // namespace korvandel::platform::gtk
