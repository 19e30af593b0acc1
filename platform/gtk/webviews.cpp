// Webviews: creating one in a window (context, user scripts, settings, the signals it
// reports through) and evaluating scripts in it.
#include "platform/gtk/capture_devices.hpp"
#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {
namespace {

GdkRGBA to_gdk(const rgba& c) { return {c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0}; }

}  // namespace

result<void> gtk_platform::create_webview(const webview_description& d) {
  auto found = windows_.find(d.window_label);
  if (found == windows_.end()) return fail("no window with label `" + d.window_label + "`");
  window_slot& slot = *found->second;
  if (slot.webview) return fail("window `" + d.window_label + "` already holds a webview");

  WebKitWebContext* context =
      d.store == data_store::ephemeral ? ephemeral_context() : persistent_context();
  prepare_context(context);
  for (const auto& scheme : d.schemes) scheme_requests_->add(context, scheme);

  object_ptr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  for (const auto& script : d.scripts) {
    boxed_ptr<WebKitUserScript, webkit_user_script_unref> user_script(webkit_user_script_new(
        script.source.c_str(),
        script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), user_script.get());
  }

  object_ptr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), KORVANDEL_INSPECTOR ? TRUE : FALSE);
  webkit_settings_set_enable_tabs_to_links(settings.get(), TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  if (d.user_agent) webkit_settings_set_user_agent(settings.get(), d.user_agent->c_str());
  if (capture_devices::mock_devices_in_use()) webkit_settings_set_enable_mock_capture_devices(settings.get(), TRUE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content.get(), "settings", settings.get(), nullptr));
  if (d.background_color) {
    GdkRGBA color = to_gdk(*d.background_color);
    webkit_web_view_set_background_color(view, &color);
  }
  if (slot.min_size) {
    gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(slot.min_size->width),
                                static_cast<int>(slot.min_size->height));
  }
  // Camera and microphone are decided without a prompt; other requests get WebKit's answer.
  slot.own_origin = origin_of(d.url.c_str());
  watch_pages(view, slot);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), &slot);
  // The message channel's strings come from the web-process extension.
  slot.on_message = d.on_message;
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &slot);
  if (d.drag_drop) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &slot);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), &slot);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &slot);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &slot);
  }
  // Presses on the page are where moves and resizes of the window start from; the cursor
  // the window was given is put on the webview's own GDK window too.
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &slot);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_release), &slot);
  g_signal_connect_after(view, "realize", G_CALLBACK(on_realize), &slot);
  // No "create" handler: requests for new windows open nothing. The default file chooser
  // handler shows the system's open dialog.
  slot.webview = view;
  slot.webview_label = d.label;
  // Below the menu bar, filling the rest of the window, in an overlay that can put the
  // failure page in its place.
  slot.overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(slot.overlay), GTK_WIDGET(view));
  gtk_box_pack_end(GTK_BOX(slot.content), slot.overlay, TRUE, TRUE, 0);
  gtk_widget_show(slot.overlay);
  apply_enabled(slot);
  webkit_web_view_load_uri(view, d.url.c_str());
  gtk_widget_show(GTK_WIDGET(view));
  if (d.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
  show(slot);
  return {};
}

result<void> gtk_platform::evaluate_script(const std::string& webview_label, const std::string& source) {
  WebKitWebView* view = find_webview(webview_label);
  if (!view) return fail("webview not found");
  webkit_web_view_evaluate_javascript(view, source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return {};
}

WebKitWebView* gtk_platform::find_webview(const std::string& label) const {
  window_slot* slot = find_webview_slot(label);
  return slot ? slot->webview : nullptr;
}

window_slot* gtk_platform::find_webview_slot(const std::string& label) const {
  for (const auto& [_, slot] : windows_) {
    if (slot->webview && slot->webview_label == label) return slot.get();
  }
  return nullptr;
}

}  // namespace korvandel::platform::gtk
