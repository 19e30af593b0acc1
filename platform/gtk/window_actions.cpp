// What is done to a window as a whole: showing, focusing, minimizing, maximizing, closing,
// and the moves and resizes a page starts from the button the user holds on it.
#include "platform/gtk/activation.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/seat.hpp"

namespace korvandel::platform::gtk {
namespace {

GdkWindowEdge gdk_edge(resize_edge edge) {
  switch (edge) {
    case resize_edge::north:
      return GDK_WINDOW_EDGE_NORTH;
    case resize_edge::south:
      return GDK_WINDOW_EDGE_SOUTH;
    case resize_edge::east:
      return GDK_WINDOW_EDGE_EAST;
    case resize_edge::west:
      return GDK_WINDOW_EDGE_WEST;
    case resize_edge::north_east:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case resize_edge::north_west:
      return GDK_WINDOW_EDGE_NORTH_WEST;
    case resize_edge::south_east:
      return GDK_WINDOW_EDGE_SOUTH_EAST;
    case resize_edge::south_west:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

// The held press a move or resize starts from; it is used up by the first one.
result<button_press> take_press(window_slot& slot) {
  if (!slot.press) return fail("no mouse button is held down on the window");
  button_press press = *slot.press;
  slot.press.reset();
  return press;
}

}  // namespace

result<void> gtk_platform::act_on_window(const std::string& label, window_action action) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  GtkWindow* w = slot->window;
  switch (action) {
    case window_action::show:
      gtk_widget_show(GTK_WIDGET(w));
      // Raising a shown window asks for the focus, which needs a seat; without one, shown
      // is all the window can be.
      if (seat_of(gtk_widget_get_display(GTK_WIDGET(w)))) gtk_window_present(w);
      break;
    case window_action::hide:
      gtk_widget_hide(GTK_WIDGET(w));
      break;
    case window_action::focus:
      return present_and_activate(w);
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
    case window_action::start_dragging: {
      auto press = take_press(*slot);
      if (!press) return unexpected(press.error());
      gtk_window_begin_move_drag(w, static_cast<int>(press->button), press->root_x, press->root_y, press->time);
      break;
    }
  }
  return {};
}

result<void> gtk_platform::start_resize_dragging(const std::string& label, resize_edge edge) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  auto press = take_press(*slot);
  if (!press) return unexpected(press.error());
  gtk_window_begin_resize_drag(slot->window, gdk_edge(edge), static_cast<int>(press->button), press->root_x,
                               press->root_y, press->time);
  return {};
}

// X11 knows one urgency, whatever the kind; the focus withdraws it (window_events.cpp).
result<void> gtk_platform::request_user_attention(const std::string& label, std::optional<attention> kind) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  gtk_window_set_urgency_hint(slot->window, kind.has_value());
  return {};
}

// Connected on the window and on its webview, before the webview's own handling; neither
// handler takes the event.
gboolean gtk_platform::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    slot->press =
        button_press{event->button, static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time};
  }
  return FALSE;
}

gboolean gtk_platform::on_button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  if (slot->press && slot->press->button == event->button) slot->press.reset();
  return FALSE;
}

}  // namespace korvandel::platform::gtk
