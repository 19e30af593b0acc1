/*
 * Turns each missing step from display to seat to pointer into an error text, so that a successful
 * result holds a non-null GDK object.
 */
#include "platform/gtk/seat.hpp"

namespace korvandel::platform::gtk {

result<GdkSeat*> seat_of(GdkDisplay* display) {
  if (!display) return fail("there is no display");
  GdkSeat* seat = gdk_display_get_default_seat(display);
  if (!seat) return fail("the session has no seat (no keyboard or pointer)");
  return seat;
}

result<GdkDevice*> pointer_of(GdkDisplay* display) {
  auto seat = seat_of(display);
  if (!seat) return forward_error(seat);
  if (!(gdk_seat_get_capabilities(*seat) & GDK_SEAT_CAPABILITY_POINTER)) return fail("the session has no pointer");
  // GDK keeps ownership of the device; the caller must not unref it.
  GdkDevice* pointer = gdk_seat_get_pointer(*seat);
  if (!pointer) return fail("the session has no pointer");
  return pointer;
}

}  // namespace korvandel::platform::gtk
