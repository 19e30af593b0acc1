// The application menu: a GMenu model installed as the application's menu bar, one action
// per item in the application's action map with its accelerator, drawn above every
// window's webview when the menu is shown.
//
// Each window draws the bar itself, in the box that holds its webview, rather than through
// GtkApplicationWindow's own bar: that one takes the application's model only when the
// window is realized, so it would miss every menu installed later.
#include <string>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/menu_model.hpp"

namespace korvandel::platform::gtk {

result<void> gtk_platform::set_application_menu(const application_menu& menu) {
  menu_ = menu;
  if (!started_) return {};  // start-up installs it
  if (activating_ > 0) {
    // The item being activated may belong to the menu being replaced, and GTK is still
    // walking that menu's widgets and keys: the new one goes in once the activation is over.
    install_pending_ = true;
    return {};
  }
  install_menu();
  return {};
}

// After an install nothing of the previous menu is reachable: its actions have left the
// application's map and its keys are unset. The new actions get names of their own, so
// that no key set for an old one could reach a new one.
void gtk_platform::install_menu() {
  if (!app_) return;
  install_pending_ = false;
  if (menu_install_) {
    g_source_remove(menu_install_);
    menu_install_ = 0;
  }
  forget_menu();
  menu_builder builder(G_ACTION_MAP(app_.get()), "app", "menu-" + std::to_string(++menu_generation_) + "-", this,
                       on_menu_action);
  auto bar = builder.build(menu_.submenus);
  for (const auto& action : builder.added()) {
    menu_actions_.push_back(action.detailed_name);
    if (!action.accel) continue;
    const char* accels[] = {action.accel->c_str(), nullptr};
    gtk_application_set_accels_for_action(app_.get(), action.detailed_name.c_str(), accels);
  }
  menu_bar_.reset(menu_.submenus.empty() ? nullptr : bar.release());
  gtk_application_set_menubar(app_.get(), G_MENU_MODEL(menu_bar_.get()));
  for (auto& [_, slot] : windows_) apply_menu_bar(*slot);
}

void gtk_platform::forget_menu() {
  const char* none[] = {nullptr};
  for (const auto& detailed : menu_actions_) {
    gtk_application_set_accels_for_action(app_.get(), detailed.c_str(), none);
    g_action_map_remove_action(G_ACTION_MAP(app_.get()), detailed.c_str() + sizeof "app." - 1);
  }
  menu_actions_.clear();
}

// The install waits for an idle moment of high priority: it runs before the loop takes
// the next event.
void gtk_platform::install_when_idle() {
  if (menu_install_) return;
  menu_install_ = g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) -> gboolean {
        auto* p = static_cast<gtk_platform*>(self);
        p->menu_install_ = 0;
        // Still inside an activation (a loop run from its handler): its end asks again.
        if (p->activating_ == 0) p->install_menu();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

// Each window draws a bar of its own above the webview, made from the menu's model; the
// window grows or shrinks by its height so that the webview keeps its size. The height is
// measured as the window's box lays the bar out, and checked again when it is allocated.
void gtk_platform::apply_menu_bar(window_slot& slot) {
  int width = 0, height = 0;
  gtk_window_get_size(slot.window, &width, &height);
  const int content = height - slot.bar_height;
  if (slot.bar) gtk_widget_destroy(slot.bar);
  slot.bar = nullptr;
  slot.bar_height = 0;
  if (menu_.shown && menu_bar_) {
    slot.bar = gtk_menu_bar_new_from_model(G_MENU_MODEL(menu_bar_.get()));
    // The bar paints the theme's own background: the window's may be the page's colour
    // (dark for the hosted app), on which the theme's text would not show.
    if (!menu_bar_style_) {
      menu_bar_style_.reset(gtk_css_provider_new());
      gtk_css_provider_load_from_data(menu_bar_style_.get(), "menubar { background-color: @theme_bg_color; }", -1,
                                      nullptr);
    }
    gtk_style_context_add_provider(gtk_widget_get_style_context(slot.bar), GTK_STYLE_PROVIDER(menu_bar_style_.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    decorate(GTK_MENU_SHELL(slot.bar), menu_.submenus);
    gtk_box_pack_start(GTK_BOX(slot.content), slot.bar, FALSE, FALSE, 0);
    gtk_widget_show_all(slot.bar);
    gtk_widget_get_preferred_height_for_width(slot.bar, width, nullptr, &slot.bar_height);
    g_signal_connect(slot.bar, "size-allocate", G_CALLBACK(on_menu_bar_allocated), this);
  }
  if (content + slot.bar_height != height) gtk_window_resize(slot.window, width, content + slot.bar_height);
}

// The bar's height as laid out at its allocated width (a squeezed allocation is not a new
// height).
void gtk_platform::on_menu_bar_allocated(GtkWidget* bar, GdkRectangle* allocation, gpointer self) {
  auto* p = static_cast<gtk_platform*>(self);
  for (auto& [_, slot] : p->windows_) {
    if (slot->bar != bar) continue;
    int measured = 0;
    gtk_widget_get_preferred_height_for_width(bar, allocation->width, nullptr, &measured);
    if (measured == slot->bar_height) return;
    int width = 0, height = 0;
    gtk_window_get_size(slot->window, &width, &height);
    gtk_window_resize(slot->window, width, height + measured - slot->bar_height);
    slot->bar_height = measured;
    return;
  }
}

// The entry is the action's, and GLib keeps the action alive while it is activated, even
// when the handler replaces the menu.
void gtk_platform::on_menu_action(GSimpleAction*, GVariant*, gpointer data) {
  const auto& item = *static_cast<const menu_action*>(data);
  gtk_platform* p = item.owner;
  ++p->activating_;
  p->perform(item);
  p->emit({loop_event::kind::menu_activated, item.id});
  if (--p->activating_ == 0 && p->install_pending_) p->install_when_idle();
}

}  // namespace korvandel::platform::gtk
