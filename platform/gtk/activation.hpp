#pragma once
// Bringing a window in front with the keyboard focus, past a window manager's prevention of
// focus stealing. Kept apart because the X11 headers define names that clash with C++ code.
#include <gtk/gtk.h>

#include "platform/platform.hpp"

namespace korvandel::platform::gtk {

// Shows `window` and asks for it to be the active window. On X11 the request carries the
// time of the event being handled or, when there is none, the X server's current time, and
// the window's user time is set to it: the window manager then takes it as the user's latest
// action rather than as another program stealing the focus. On Wayland GTK asks the
// compositor through the activation protocol, with a token made for this window and the
// seat's last input; the compositor decides, and a compositor without the protocol ignores
// the request. Fails, after showing the window, when the session has no seat: GTK cannot
// make a request without one.
result<void> present_and_activate(GtkWindow* window);

}  // namespace korvandel::platform::gtk
