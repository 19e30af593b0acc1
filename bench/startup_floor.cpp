// The floor for the start-up benchmark: the least a WebKit2GTK program does to show a page
// in a 1280 x 860 window, with the same test certificate pinned for the origin's host.
//
// With --answer-ipc it is also the floor of the round-trip benchmark: the least a WebKit2GTK
// program does to answer a page over the "ipc" custom scheme (registered as the shell
// registers it: secure, CORS-enabled, CORS headers on every answer) and over a script
// message handler named "ipc". `plugin:app|version` is answered with a fixed string; any
// other command gets its own argument back. Beside that protocol floor it answers the least
// a page can ask of the engine: the "echo" scheme answers a POST with the body it got, and
// the script message handler "echo" replies with the value it got.
// Usage: startup_floor URL HOST PEM-FILE [--answer-ipc]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view version_command = "plugin:app|version";
constexpr std::string_view version_answer = "\"0.1.0\"";

// The request's body, read whole; nullptr when it has none.
GBytes* read_body(WebKitURISchemeRequest* request) {
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  if (!in) return nullptr;
  GOutputStream* out = g_memory_output_stream_new_resizable();
  g_output_stream_splice(out, in, G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET, nullptr, nullptr);
  GBytes* body = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(out));
  g_object_unref(out);
  g_object_unref(in);
  return body;
}

void finish(WebKitURISchemeRequest* request, guint status, GBytes* body) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Orbel-Response");
  if (status == 200 && g_bytes_get_size(body) > 0) {
    soup_message_headers_append(headers, "Orbel-Response", "ok");
    soup_message_headers_append(headers, "Content-Type", "application/json");
    webkit_uri_scheme_response_set_content_type(response, "application/json");
  } else {
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method && std::strcmp(method, "OPTIONS") == 0) {
    GBytes* empty = g_bytes_new_static("", 0);
    finish(request, 200, empty);
    g_bytes_unref(empty);
    return;
  }
  // The body is read for every request, as any handler that takes arguments must; so are
  // the headers, since no call may be answered before its invoke key is checked.
  SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = request_headers ? soup_message_headers_get_one(request_headers, "Orbel-Invoke-Key") : nullptr;
  if (!key || std::strcmp(key, "floor") != 0) return;  // a wrong key gets no answer
  GBytes* body = read_body(request);
  char* command = g_uri_unescape_string(webkit_uri_scheme_request_get_path(request) + 1, nullptr);
  if (!body || (command && command == version_command)) {
    if (body) g_bytes_unref(body);
    body = command && command == version_command ? g_bytes_new_static(version_answer.data(), version_answer.size())
                                                 : g_bytes_new_static("null", 4);
  }
  g_free(command);
  finish(request, 200, body);
  g_bytes_unref(body);
}

// The page posts "<callback id> <command> <argument as JSON>"; the answer calls the
// page's callback with the version or the argument.
void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::string_view message(text);
  const auto first = message.find(' ');
  const auto second = message.find(' ', first + 1);
  if (first != std::string_view::npos && second != std::string_view::npos) {
    const std::string_view id = message.substr(0, first);
    const std::string_view command = message.substr(first + 1, second - first - 1);
    const std::string_view value_text = command == version_command ? version_answer : message.substr(second + 1);
    std::string script = "window.__floorCallback(";
    script.append(id).append(", ").append(value_text).append(")");
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  g_free(text);
}

// The least a scheme handler does: the request body back as JSON.
void on_echo_request(WebKitURISchemeRequest* request, gpointer) {
  GBytes* body = read_body(request);
  if (!body) body = g_bytes_new_static("null", 4);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// The least a message handler with reply does: the value back.
gboolean on_echo_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool answer_ipc = argc == 5 && std::strcmp(argv[4], "--answer-ipc") == 0;
  if (argc != 4 && !answer_ipc) return 2;
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[3], &error);
  if (!cert) return 3;
  webkit_web_context_allow_tls_certificate_for_host(context, cert, argv[2]);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  if (answer_ipc) {
    webkit_web_context_register_uri_scheme(context, "ipc", on_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
    WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
    g_signal_connect(scripts, "script-message-received::ipc", G_CALLBACK(on_script_message), view);
    webkit_user_content_manager_register_script_message_handler(scripts, "ipc");
    webkit_web_context_register_uri_scheme(context, "echo", on_echo_request, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, "echo");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "echo");
    g_signal_connect(scripts, "script-message-with-reply-received::echo", G_CALLBACK(on_echo_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(scripts, "echo", nullptr);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  g_object_unref(cert);
  return 0;
}
