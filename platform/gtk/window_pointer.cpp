// The pointer over a window: its cursor (a named one or none), holding it to the window,
// and moving it to a point of the content.
#include <cmath>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/seat.hpp"

namespace korvandel::platform::gtk {
namespace {

// A page may set its own cursor over its content; while the window's cursor is hidden, this
// sheet hides the page's too.
constexpr const char* hidden_cursor_css = "*, *::before, *::after { cursor: none !important; }";

}  // namespace

// The cursor goes on the window's GDK window and on the webview's, which WebKit changes as
// the page asks.
void gtk_platform::apply_cursor(window_slot& slot) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(slot.window));
  object_ptr<GdkCursor> cursor;
  if (slot.cursor_hidden) {
    cursor.reset(gdk_cursor_new_from_name(display, "none"));
    if (!cursor) cursor.reset(gdk_cursor_new_for_display(display, GDK_BLANK_CURSOR));
  } else if (!slot.cursor_name.empty()) {
    cursor.reset(gdk_cursor_new_from_name(display, slot.cursor_name.c_str()));
  }
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(slot.window))) gdk_window_set_cursor(gdk, cursor.get());
  if (!slot.webview) return;
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(slot.webview))) gdk_window_set_cursor(gdk, cursor.get());
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(slot.webview);
  if (slot.cursor_hidden && !slot.hidden_cursor_sheet) {
    slot.hidden_cursor_sheet.reset(webkit_user_style_sheet_new(hidden_cursor_css, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                               WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr));
    webkit_user_content_manager_add_style_sheet(content, slot.hidden_cursor_sheet.get());
  } else if (!slot.cursor_hidden && slot.hidden_cursor_sheet) {
    webkit_user_content_manager_remove_style_sheet(content, slot.hidden_cursor_sheet.get());
    slot.hidden_cursor_sheet.reset();
  }
}

// Connected after GTK's own realize handler on the window and on its webview.
void gtk_platform::on_realize(GtkWidget*, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  apply_window_functions(*slot);
  apply_cursor(*slot);
}

result<void> gtk_platform::set_cursor_icon(const std::string& label, const std::string& css_name) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  object_ptr<GdkCursor> known(
      gdk_cursor_new_from_name(gtk_widget_get_display(GTK_WIDGET(slot->window)), css_name.c_str()));
  if (!known) return fail("there is no cursor named `" + css_name + "`");
  slot->cursor_name = css_name;
  apply_cursor(*slot);
  return {};
}

// The pointer is held by the window: the events of the whole display go to it.
result<void> gtk_platform::grab_cursor(window_slot& slot, bool on) {
  auto seat = seat_of(gtk_widget_get_display(GTK_WIDGET(slot.window)));
  if (!on) {
    if (slot.cursor_grabbed && seat) {
      gdk_seat_ungrab(*seat);
      // Free for other programs when the caller has its answer.
      gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(slot.window)));
    }
    slot.cursor_grabbed = false;
    return {};
  }
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(slot.window));
  if (!gdk || !gdk_window_is_viewable(gdk)) return fail("the cursor can only be grabbed by a window that is shown");
  if (!seat) return fail("the cursor could not be grabbed: " + seat.error().message);
  switch (gdk_seat_grab(*seat, gdk, GDK_SEAT_CAPABILITY_POINTER, TRUE, nullptr, nullptr, nullptr, nullptr)) {
    case GDK_GRAB_SUCCESS:
      slot.cursor_grabbed = true;
      return {};
    case GDK_GRAB_ALREADY_GRABBED:
      return fail("the cursor could not be grabbed: another program holds it");
    default:
      return fail("the cursor could not be grabbed");
  }
}

// GDK takes the point in its own (logical) units and scales it for the display.
result<void> gtk_platform::set_cursor_position(const std::string& label, position logical) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(slot->window));
  if (!gdk || !gdk_window_is_viewable(gdk)) return fail("the cursor can only be moved into a window that is shown");
  auto pointer = pointer_of(gtk_widget_get_display(GTK_WIDGET(slot->window)));
  if (!pointer) return fail("the cursor could not be moved: " + pointer.error().message);
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  gdk_device_warp(*pointer, gdk_window_get_screen(gdk),
                  x + static_cast<int>(std::lround(logical.x)), y + static_cast<int>(std::lround(logical.y)));
  return {};
}

}  // namespace korvandel::platform::gtk
