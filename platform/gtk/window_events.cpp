// Window events: size, position, focus and scale-factor changes, reported in physical pixels.
#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {

gboolean gtk_platform::on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  int scale = gtk_widget_get_scale_factor(widget);
  int x = 0, y = 0;
  gtk_window_get_position(slot->window, &x, &y);
  int width = event->width * scale, height = event->height * scale;
  x *= scale;
  y *= scale;
  // A configuration before the window is shown places it; only later changes are reported.
  bool first = !slot->configured;
  slot->configured = true;
  bool resized = width != slot->width || height != slot->height;
  bool moved = x != slot->x || y != slot->y;
  slot->width = width;
  slot->height = height;
  slot->x = x;
  slot->y = y;
  if (first) return FALSE;
  std::string label = slot->label;
  gtk_platform* owner = slot->owner;
  if (resized) {
    loop_event e{loop_event::kind::resized, label};
    e.size = {double(width), double(height)};
    owner->emit(e);
  }
  if (moved && owner->windows_.count(label)) {
    loop_event e{loop_event::kind::moved, label};
    e.position = {double(x), double(y)};
    owner->emit(e);
  }
  return FALSE;
}

// The geometry the window is shown with is the base later changes are measured from.
gboolean gtk_platform::on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  if (slot->configured) return FALSE;
  int scale = gtk_widget_get_scale_factor(widget);
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(slot->window, &width, &height);
  gtk_window_get_position(slot->window, &x, &y);
  slot->configured = true;
  slot->width = width * scale;
  slot->height = height * scale;
  slot->x = x * scale;
  slot->y = y * scale;
  return FALSE;
}

gboolean gtk_platform::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  // The user has come to the window: a request for attention is answered.
  if (gtk_window_get_urgency_hint(slot->window)) gtk_window_set_urgency_hint(slot->window, FALSE);
  slot->owner->emit({loop_event::kind::focused, slot->label});
  return FALSE;
}

gboolean gtk_platform::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  slot->owner->emit({loop_event::kind::blurred, slot->label});
  return FALSE;
}

void gtk_platform::on_scale_factor(GtkWidget* widget, GParamSpec*, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  int scale = gtk_widget_get_scale_factor(widget);
  if (scale == slot->scale) return;
  slot->scale = scale;
  int width = 0, height = 0;
  gtk_window_get_size(slot->window, &width, &height);
  loop_event e{loop_event::kind::scale_changed, slot->label};
  e.scale_factor = scale;
  e.size = {double(width * scale), double(height * scale)};
  slot->owner->emit(e);
}

}  // namespace korvandel::platform::gtk
