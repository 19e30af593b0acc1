// The message channel: strings that pages post through the web-process extension, with the
// URL of the frame that posted them.
#include <string>
#include <string_view>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/scheme_requests.hpp"
#include "platform/gtk/web_extension/message_limit.hpp"

namespace korvandel::platform::gtk {

static_assert(message_limit == body_limit, "an invoke meets one size limit on either transport");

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
  // The extension sends nothing larger; a web process that does anyway is not listened to,
  // and its text is not copied.
  if (length > message_limit) return TRUE;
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

// The extension calls the page's callback runner with the parsed value (see
// web_extension/); the text travels with its terminating NUL.
result<void> gtk_platform::answer_message(const std::string& webview_label, std::uint32_t callback, std::string json) {
  WebKitWebView* view = find_webview(webview_label);
  if (!view) return fail("webview not found");
  json.push_back('\0');
  auto* owner = new std::string(std::move(json));
  bytes_ptr text(g_bytes_new_with_free_func(owner->data(), owner->size(),
                                            [](gpointer data) { delete static_cast<std::string*>(data); }, owner));
  GVariant* body = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, text.get(), TRUE);
  webkit_web_view_send_message_to_page(view, webkit_user_message_new("ipc-answer", g_variant_new("(u@ay)", callback, body)),
                                       nullptr, nullptr, nullptr);
  return {};
}

}  // namespace korvandel::platform::gtk
