// Camera and microphone permissions, decided by the origin of the document in the top frame
// (set as its loads commit, page_loads.cpp).
#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {

std::optional<web_origin> origin_of(const char* uri) {
  if (!uri) return std::nullopt;
  boxed_ptr<WebKitSecurityOrigin, webkit_security_origin_unref> origin(webkit_security_origin_new_for_uri(uri));
  if (!origin) return std::nullopt;
  const char* scheme = webkit_security_origin_get_protocol(origin.get());
  const char* host = webkit_security_origin_get_host(origin.get());
  if (!scheme || !host) return std::nullopt;
  return web_origin{scheme, host, webkit_security_origin_get_port(origin.get())};
}

// Camera and microphone go to the document in the top frame, and only while that document
// is of the origin the webview was created for, decided by origin (scheme, host, port).
// WebKit does not say which frame asks; a frame of another origin to which the page
// delegates the permission asks in the top document's name, so the web-process extension
// keeps every other frame from asking at all. The screen is never shared.
gboolean gtk_platform::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
  const auto* slot = static_cast<window_slot*>(data);
  const bool screen =
      webkit_user_media_permission_is_for_display_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
  if (!screen && slot->own_origin && slot->shown_origin == slot->own_origin) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace korvandel::platform::gtk
