// The message channel: strings that pages post through the web-process extension, with the
// URL of the frame that posted them.
#include <string>
#include <string_view>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {

// The extension sends "ipc" with (text as bytes, URL of the frame that posted it).
gboolean gtk_platform::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  const char* name = webkit_user_message_get_name(message);
  if (!name || std::string_view(name) != "ipc") return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ays)"))) return TRUE;
  variant_ptr text(g_variant_get_child_value(parameters, 0));
  gsize length = 0;
  const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(text.get(), &length, 1));
  std::string body(bytes ? bytes : "", bytes ? length : 0);
  const char* frame_url = nullptr;
  g_variant_get_child(parameters, 1, "&s", &frame_url);
  if (slot->on_message && frame_url) {
    // Copies: the handler may close the window and free the slot.
    message_handler handler = slot->on_message;
    std::string label = slot->webview_label;
    handler(label, std::move(body), frame_url);
  }
  return TRUE;
}

}  // namespace korvandel::platform::gtk
