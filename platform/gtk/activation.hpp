#pragma once
// Bringing a window in front with the keyboard focus, past a window manager's prevention of
// focus stealing. Kept apart because the X11 headers define names that clash with C++ code.
#include <gtk/gtk.h>

namespace korvandel::platform::gtk {

// Shows `window` and asks for it to be the active window. The request carries the time of
// the event being handled or, when there is none, the X server's current time, and the
// window's user time is set to it: the window manager then takes it as the user's latest
// action rather than as another program stealing the focus.
void present_and_activate(GtkWindow* window);

}  // namespace korvandel::platform::gtk
