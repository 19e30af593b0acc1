// What is asked of a webview once it exists: where it lies in its window, showing, hiding,
// focusing, printing, clearing its data, closing, zoom and background colour.
#include <cmath>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {
namespace {

// The print dialog runs its own loop until the user closes it; it is started once the
// caller has had its answer.
struct print_job {
  object_ptr<WebKitWebView> view;
  object_ptr<WebKitPrintOperation> operation;
  GWeakRef parent;
};

void print_later(WebKitWebView* view, GtkWindow* parent) {
  auto* job = new print_job{object_ptr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view))),
                            object_ptr<WebKitPrintOperation>(webkit_print_operation_new(view)),
                            {}};
  g_weak_ref_init(&job->parent, parent);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<print_job*>(data);
        // The window may have gone meanwhile: then the dialog has no parent.
        object_ptr<GtkWindow> parent(static_cast<GtkWindow*>(g_weak_ref_get(&job->parent)));
        (void)webkit_print_operation_run_dialog(job->operation.get(), parent.get());
        return G_SOURCE_REMOVE;
      },
      job,
      [](gpointer data) {
        auto* job = static_cast<print_job*>(data);
        g_weak_ref_clear(&job->parent);
        delete job;
      });
}

// Every kind of data the webview's data manager keeps, of all time. The loop runs while
// WebKit clears it.
result<void> clear_data(WebKitWebView* view) {
  struct outcome {
    bool done = false;
    error_ptr error;
  } cleared;
  object_ptr<WebKitWebsiteDataManager> manager(
      WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(webkit_web_view_get_website_data_manager(view))));
  webkit_website_data_manager_clear(
      manager.get(), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<outcome*>(data);
        GError* failure = nullptr;
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &failure);
        out->error.reset(failure);
        out->done = true;
      },
      &cleared);
  while (!cleared.done) g_main_context_iteration(nullptr, TRUE);
  if (cleared.error) return fail(std::string("the browsing data could not be cleared: ") + cleared.error->message);
  return {};
}

}  // namespace

// Relative to the content area, whose corner is the window's own GDK window origin.
result<webview_state> gtk_platform::query_webview(const std::string& label) const {
  const window_slot* slot = find_webview_slot(label);
  if (!slot) return fail("webview not found");
  GtkWidget* view = GTK_WIDGET(slot->webview);
  const double scale = gtk_widget_get_scale_factor(view);
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(view, GTK_WIDGET(slot->window), 0, 0, &x, &y)) x = y = 0;
  webview_state s;
  s.position = {x * scale, y * scale};
  s.size = {gtk_widget_get_allocated_width(view) * scale, gtk_widget_get_allocated_height(view) * scale};
  return s;
}

result<void> gtk_platform::act_on_webview(const std::string& label, webview_action action) {
  window_slot* slot = find_webview_slot(label);
  if (!slot) return fail("webview not found");
  WebKitWebView* view = slot->webview;
  switch (action) {
    case webview_action::show:
      gtk_widget_show(GTK_WIDGET(view));
      break;
    case webview_action::hide:
      gtk_widget_hide(GTK_WIDGET(view));
      break;
    case webview_action::focus:
      gtk_widget_grab_focus(GTK_WIDGET(view));
      break;
    case webview_action::print:
      print_later(view, slot->window);
      break;
    case webview_action::clear_browsing_data:
      return clear_data(view);
    case webview_action::close:
      // The window stays, empty; what the webview still reports reaches nobody.
      g_signal_handlers_disconnect_by_data(view, slot);
      if (slot->drag.leave_source) g_source_remove(slot->drag.leave_source);
      slot->drag = {};
      slot->press.reset();
      slot->hidden_cursor_sheet.reset();
      slot->webview = nullptr;
      slot->webview_label.clear();
      slot->on_message = {};
      slot->own_origin.reset();
      slot->shown_origin.reset();
      // The overlay goes with the webview and the failure page it may show.
      gtk_widget_destroy(slot->overlay ? slot->overlay : GTK_WIDGET(view));
      slot->overlay = nullptr;
      slot->failure = nullptr;
      break;
  }
  return {};
}

result<void> gtk_platform::set_webview_zoom(const std::string& label, double factor) {
  WebKitWebView* view = find_webview(label);
  if (!view) return fail("webview not found");
  if (!std::isfinite(factor) || factor <= 0) return fail("the zoom factor must be a positive number");
  webkit_web_view_set_zoom_level(view, factor);
  return {};
}

result<void> gtk_platform::set_webview_background_color(const std::string& label, std::optional<rgba> color) {
  WebKitWebView* view = find_webview(label);
  if (!view) return fail("webview not found");
  rgba c = color.value_or(rgba{255, 255, 255, 255});
  GdkRGBA gdk{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
  webkit_web_view_set_background_color(view, &gdk);
  return {};
}

}  // namespace korvandel::platform::gtk
