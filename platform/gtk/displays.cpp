// Displays and the pointer, from GDK: monitor geometry is in GDK's logical units and is
// reported times the monitor's scale factor.
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/seat.hpp"

namespace korvandel::platform::gtk {
namespace {

// Sizes and positions are both multiplied by this monitor's own factor: a 1920x1080 monitor at x
// 1920 with factor 2 is reported as 3840x2160 at x 3840.
monitor describe(GdkMonitor* m, bool primary) {
  const double scale = gdk_monitor_get_scale_factor(m);
  GdkRectangle geometry, work_area;
  gdk_monitor_get_geometry(m, &geometry);
  gdk_monitor_get_workarea(m, &work_area);
  monitor out;
  // GDK may know no model, so a null or empty one leaves the name at its default.
  const char* model = gdk_monitor_get_model(m);
  if (model && *model) out.name = model;
  out.full_size = {geometry.width * scale, geometry.height * scale};
  out.origin = {geometry.x * scale, geometry.y * scale};
  out.work_area_size = {work_area.width * scale, work_area.height * scale};
  out.work_area_position = {work_area.x * scale, work_area.y * scale};
  out.scale_factor = scale;
  out.primary = primary;
  return out;
}

// The display belongs to GDK: callers borrow the pointer and must not release it.
result<GdkDisplay*> display() {
  GdkDisplay* d = gdk_display_get_default();
  if (!d) return fail("there is no display");
  return d;
}

// The primary monitor is the one the display names, or else the first.
bool is_primary(GdkDisplay* d, GdkMonitor* m) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(d);
  // Monitor 0 stands in when the display names none, so a list from monitors() still has a primary
  // entry.
  if (!primary && gdk_display_get_n_monitors(d) > 0) primary = gdk_display_get_monitor(d, 0);
  return m == primary;
}

}  // namespace

result<std::vector<monitor>> gtk_platform::monitors() const {
  auto d = display();
  if (!d) return unexpected(d.error());
  std::vector<monitor> all;
  const int count = gdk_display_get_n_monitors(*d);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(*d, i);
    all.push_back(describe(m, is_primary(*d, m)));
  }
  return all;
}

// A window that has never been shown is on no display yet.
result<std::optional<monitor>> gtk_platform::window_monitor(const std::string& label) const {
  const window_slot* slot = find_window(label);
  // An unknown label is an error, while a known window without a monitor is a success with an
  // empty value.
  if (!slot) return fail("window not found");
  auto d = display();
  if (!d) return unexpected(d.error());
  // The GdkWindow exists only once the widget is realized; until then this is null and no monitor
  // is looked up.
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(slot->window));
  GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(*d, gdk) : nullptr;
  if (!m) return std::optional<monitor>{};
  return std::optional<monitor>{describe(m, is_primary(*d, m))};
}

result<position> gtk_platform::cursor_position() const {
  auto d = display();
  if (!d) return unexpected(d.error());
  auto pointer = pointer_of(*d);
  if (!pointer) return forward_error(pointer);
  double x = 0, y = 0;
  gdk_device_get_position_double(*pointer, nullptr, &x, &y);
  // The lookup takes whole logical units, so it must come before scaling. Only the lookup drops
  // the fraction: x 100.5 is looked up as 100 but reported as 201 at factor 2. If no monitor is
  // found, the factor is 1.
  GdkMonitor* m = gdk_display_get_monitor_at_point(*d, static_cast<int>(x), static_cast<int>(y));
  const double scale = m ? gdk_monitor_get_scale_factor(m) : 1;
  return position{x * scale, y * scale};
}

}  // namespace korvandel::platform::gtk
