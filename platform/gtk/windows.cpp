// Windows: creating and querying them, and the window signals that decide their lifetime
// (close requests, destruction, fullscreen state).
#include <string>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {

result<void> gtk_platform::create_window(const window_description& d) {
  if (!app_) return fail("the event loop is not running");
  if (windows_.count(d.label)) return fail("a window with label `" + d.label + "` already exists");
  auto slot = std::make_unique<window_slot>();
  slot->label = d.label;
  slot->owner = this;
  slot->min_size = d.min_size;
  slot->max_size = d.max_size;
  slot->closable = d.closable;
  slot->maximizable = d.maximizable;
  slot->minimizable = d.minimizable;
  slot->always_on_top = d.always_on_top && !d.always_on_bottom;
  slot->theme = d.theme;
  GtkWidget* widget = gtk_application_window_new(app_.get());
  auto* window = GTK_WINDOW(widget);
  slot->window = window;
  // The application's menu bar is drawn by the window itself, in its box (see apply_menu_bar).
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget), FALSE);
  slot->content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), slot->content);
  gtk_widget_show(slot->content);
  gtk_window_set_title(window, d.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(d.inner_size.width), static_cast<int>(d.inner_size.height));
  // When the menu is shown, the window grows by its bar.
  apply_menu_bar(*slot);
  apply_size_hints(*slot);
  gtk_window_set_resizable(window, d.resizable);
  gtk_window_set_deletable(window, d.closable);
  gtk_window_set_decorated(window, d.decorations);
  gtk_window_set_accept_focus(window, d.focusable);
  gtk_window_set_focus_on_map(window, d.focusable);
  gtk_window_set_keep_above(window, slot->always_on_top);
  gtk_window_set_keep_below(window, d.always_on_bottom);
  if (d.visible_on_all_workspaces) gtk_window_stick(window);
  if (d.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (d.initial_position) {
    gtk_window_move(window, static_cast<int>(d.initial_position->x), static_cast<int>(d.initial_position->y));
  }
  if (d.background_color) apply_background(*slot, d.background_color);
  if (d.maximized) gtk_window_maximize(window);
  if (d.fullscreen) {
    gtk_window_fullscreen(window);
    slot->fullscreen = true;
  }
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), slot.get());
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), slot.get());
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), slot.get());
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), slot.get());
  g_signal_connect(widget, "map-event", G_CALLBACK(on_map), slot.get());
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), slot.get());
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), slot.get());
  g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(on_scale_factor), slot.get());
  g_signal_connect(widget, "button-press-event", G_CALLBACK(on_button_press), slot.get());
  g_signal_connect(widget, "button-release-event", G_CALLBACK(on_button_release), slot.get());
  // What GTK sets on the GDK window when it is realized is completed then.
  g_signal_connect_after(widget, "realize", G_CALLBACK(on_realize), slot.get());
  slot->scale = gtk_widget_get_scale_factor(widget);
  watch_theme();
  if (d.theme) apply_theme_preference(d.theme);
  slot->show_pending = d.visible;
  slot->focus = d.focus;
  // The window is shown together with its webview (created right after it), so that it
  // is mapped once, with its content; a window that gets no webview is shown when the
  // loop is idle.
  if (d.visible) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<gtk_platform*>(data);
          for (auto& [_, s] : self->windows_) self->show(*s);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  windows_.emplace(d.label, std::move(slot));
  return {};
}

void gtk_platform::show(window_slot& slot) {
  if (!slot.show_pending) return;
  slot.show_pending = false;
  gtk_widget_show(GTK_WIDGET(slot.window));
  if (slot.focus) gtk_window_present(slot.window);
}

// The frame is the window manager's around the content; without a window manager the two
// are the same rectangle.
result<window_state> gtk_platform::query_window(const std::string& label) const {
  const window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  GtkWindow* w = slot->window;
  window_state s;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(w, &width, &height);
  gtk_window_get_position(w, &x, &y);
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
  s.scale_factor = scale;
  s.inner_size = {double(width * scale), double(height * scale)};
  s.outer_size = s.inner_size;
  s.inner_position = s.outer_position = {double(x * scale), double(y * scale)};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) {
    gdk_window_get_origin(gdk, &x, &y);
    s.inner_position = {double(x * scale), double(y * scale)};
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    s.outer_size = {double(frame.width * scale), double(frame.height * scale)};
    s.outer_position = {double(frame.x * scale), double(frame.y * scale)};
    auto state = gdk_window_get_state(gdk);
    s.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
    s.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
    s.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
  }
  s.title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
  s.visible = gtk_widget_get_visible(GTK_WIDGET(w));
  s.focused = gtk_window_is_active(w);
  s.decorated = gtk_window_get_decorated(w);
  s.resizable = gtk_window_get_resizable(w);
  s.enabled = slot->enabled;
  s.always_on_top = slot->always_on_top;
  s.closable = slot->closable;
  s.maximizable = slot->maximizable;
  s.minimizable = slot->minimizable;
  s.theme = slot->theme.value_or(current_theme());
  return s;
}

window_slot* gtk_platform::find_window(const std::string& label) {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

const window_slot* gtk_platform::find_window(const std::string& label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

window_slot* gtk_platform::active_slot() {
  GtkWindow* active = app_ ? gtk_application_get_active_window(app_.get()) : nullptr;
  for (auto& [_, slot] : windows_) {
    if (slot->window == active) return slot.get();
  }
  return windows_.empty() ? nullptr : windows_.begin()->second.get();
}

gboolean gtk_platform::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  // The shell decides: it destroys the window or holds the close back.
  slot->owner->emit({loop_event::kind::close_requested, slot->label});
  return TRUE;
}

void gtk_platform::on_destroy(GtkWidget*, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  gtk_platform* owner = slot->owner;
  if (slot->drag.leave_source) g_source_remove(slot->drag.leave_source);
  // The webview goes after the window; nothing it still says may reach the freed slot.
  if (slot->webview) g_signal_handlers_disconnect_by_data(slot->webview, slot);
  if (owner->popup_ && gtk_menu_get_attach_widget(GTK_MENU(owner->popup_.get())) == GTK_WIDGET(slot->window)) {
    owner->drop_popup();
  }
  std::string label = slot->label;
  bool had_theme = slot->theme.has_value();
  owner->windows_.erase(label);  // frees the slot
  if (had_theme) owner->apply_theme_preference(std::nullopt);
  owner->emit({loop_event::kind::window_destroyed, label});
}

gboolean gtk_platform::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<window_slot*>(data)->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  return FALSE;
}

}  // namespace korvandel::platform::gtk
