/*
 * Shows a GTK window and asks for its activation, with a timestamp suited to the display in use.
 */
#include "platform/gtk/activation.hpp"

#include "platform/gtk/seat.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace korvandel::platform::gtk {

result<void> present_and_activate(GtkWindow* window) {
  gtk_widget_show(GTK_WIDGET(window));
  if (auto seat = seat_of(gtk_widget_get_display(GTK_WIDGET(window))); !seat) {
    return fail("the window cannot take the focus: " + seat.error().message);
  }
  guint32 time = gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Needed at run time too: a GTK built with X11 support may be running on Wayland, where these
  // calls do not apply.
  if (gdk && GDK_IS_X11_WINDOW(gdk)) {
    if (time == GDK_CURRENT_TIME) time = gdk_x11_get_server_time(gdk);
    gdk_x11_window_set_user_time(gdk, time);
  }
#endif
  gtk_window_present_with_time(window, time);
  return {};
}

}  // namespace korvandel::platform::gtk
