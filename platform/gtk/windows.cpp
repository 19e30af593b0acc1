// Windows: creating them, querying and acting on them, and the window signals that decide
// their lifetime (close requests, destruction, fullscreen state).
#include <string>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {
namespace {

std::string css_color(const rgba& c) {
  return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
         std::to_string(c.alpha / 255.0) + ")";
}

}  // namespace

result<void> gtk_platform::create_window(const window_description& d) {
  if (!app_) return fail("the event loop is not running");
  if (windows_.count(d.label)) return fail("a window with label `" + d.label + "` already exists");
  auto slot = std::make_unique<window_slot>();
  slot->label = d.label;
  slot->owner = this;
  slot->min_size = d.min_size;
  GtkWidget* widget = gtk_application_window_new(app_.get());
  auto* window = GTK_WINDOW(widget);
  slot->window = window;
  // The menu is the application's; it is not drawn inside the window.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget), FALSE);
  gtk_window_set_title(window, d.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(d.inner_size.width), static_cast<int>(d.inner_size.height));
  if (d.min_size || d.max_size) {
    GdkGeometry geometry{};
    int hints = 0;
    if (d.min_size) {
      geometry.min_width = static_cast<int>(d.min_size->width);
      geometry.min_height = static_cast<int>(d.min_size->height);
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (d.max_size) {
      geometry.max_width = static_cast<int>(d.max_size->width);
      geometry.max_height = static_cast<int>(d.max_size->height);
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  gtk_window_set_resizable(window, d.resizable);
  gtk_window_set_deletable(window, d.closable);
  gtk_window_set_decorated(window, d.decorations);
  gtk_window_set_accept_focus(window, d.focusable);
  gtk_window_set_keep_above(window, d.always_on_top);
  gtk_window_set_keep_below(window, d.always_on_bottom);
  if (d.visible_on_all_workspaces) gtk_window_stick(window);
  if (d.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (d.initial_position) {
    gtk_window_move(window, static_cast<int>(d.initial_position->x), static_cast<int>(d.initial_position->y));
  }
  if (d.background_color) {
    std::string name = "korvandel-window-" + d.label;
    gtk_widget_set_name(widget, name.c_str());
    object_ptr<GtkCssProvider> css(gtk_css_provider_new());
    std::string rule = "window { background-color: " + css_color(*d.background_color) + "; }";
    gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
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
  slot->scale = gtk_widget_get_scale_factor(widget);
  watch_theme();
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

result<window_state> gtk_platform::query_window(const std::string& label) const {
  auto found = windows_.find(label);
  if (found == windows_.end()) return fail("window not found");
  GtkWindow* w = found->second->window;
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
  return s;
}

result<void> gtk_platform::act_on_window(const std::string& label, window_action action) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return fail("window not found");
  window_slot& slot = *found->second;
  GtkWindow* w = slot.window;
  switch (action) {
    case window_action::show:
      gtk_widget_show(GTK_WIDGET(w));
      break;
    case window_action::hide:
      gtk_widget_hide(GTK_WIDGET(w));
      break;
    case window_action::focus:
      gtk_window_present(w);
      break;
    case window_action::minimize:
      gtk_window_iconify(w);
      break;
    case window_action::unminimize:
      gtk_window_deiconify(w);
      break;
    case window_action::maximize:
      gtk_window_maximize(w);
      break;
    case window_action::unmaximize:
      gtk_window_unmaximize(w);
      break;
    case window_action::enter_fullscreen:
      gtk_window_fullscreen(w);
      break;
    case window_action::leave_fullscreen:
      gtk_window_unfullscreen(w);
      break;
    case window_action::center:
      gtk_window_set_position(w, GTK_WIN_POS_CENTER_ALWAYS);
      break;
    case window_action::close:
      gtk_window_close(w);
      break;
    case window_action::destroy:
      gtk_widget_destroy(GTK_WIDGET(w));
      break;
  }
  return {};
}

result<void> gtk_platform::set_window_title(const std::string& label, const std::string& title) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return fail("window not found");
  gtk_window_set_title(found->second->window, title.c_str());
  return {};
}

result<void> gtk_platform::set_window_inner_size(const std::string& label, size logical) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return fail("window not found");
  gtk_window_resize(found->second->window, static_cast<int>(logical.width), static_cast<int>(logical.height));
  return {};
}

result<void> gtk_platform::set_window_min_size(const std::string& label, std::optional<size> logical) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return fail("window not found");
  window_slot& slot = *found->second;
  slot.min_size = logical;
  int w = logical ? static_cast<int>(logical->width) : -1, h = logical ? static_cast<int>(logical->height) : -1;
  if (slot.webview) gtk_widget_set_size_request(GTK_WIDGET(slot.webview), w, h);
  GdkGeometry geometry{};
  geometry.min_width = w;
  geometry.min_height = h;
  gtk_window_set_geometry_hints(slot.window, nullptr, &geometry, logical ? GDK_HINT_MIN_SIZE : GdkWindowHints{});
  return {};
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
  std::string label = slot->label;
  owner->windows_.erase(label);  // frees the slot
  owner->emit({loop_event::kind::window_destroyed, label});
}

gboolean gtk_platform::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  static_cast<window_slot*>(data)->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  return FALSE;
}

}  // namespace korvandel::platform::gtk
