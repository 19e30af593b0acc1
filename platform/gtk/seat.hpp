#pragma once
// The seat of a display: the keyboard and pointer a session gives this program. An X server
// always has one; a Wayland compositor may announce none (a headless one), and GTK's
// Wayland code then dereferences the missing seat when it takes the clipboard or asks for
// the focus. Whatever needs the seat asks here first and answers an error without one.
#include <gtk/gtk.h>

#include "platform/platform.hpp"

namespace korvandel::platform::gtk {

result<GdkSeat*> seat_of(GdkDisplay* display);

// The seat's pointer; a seat without one (a keyboard-only session) is an error too.
result<GdkDevice*> pointer_of(GdkDisplay* display);

}  // namespace korvandel::platform::gtk
