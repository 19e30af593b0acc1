// The loads of a webview's top frame as the shell hears of them (committed, finished, failed,
// refused for the server's certificate), the end of the web process behind it, loading a
// page, and the network coming back.
#include <string>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {
namespace {

// Failures that are no trouble of the server's: a load the engine or the page cancelled, one
// stopped by a policy (a download), a scheme nothing handles. The engine's own handling stays.
bool is_failure_to_report(const GError* error) {
  if (!error) return false;
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code != WEBKIT_NETWORK_ERROR_CANCELLED && error->code != WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL &&
           error->code != WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST;
  }
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      error->domain == WEBKIT_DOWNLOAD_ERROR) {
    return false;
  }
  return !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

std::string certificate_trouble(GTlsCertificateFlags flags) {
  if (flags & G_TLS_CERTIFICATE_BAD_IDENTITY) return "The server's certificate belongs to another site.";
  if (flags & G_TLS_CERTIFICATE_EXPIRED) return "The server's certificate has expired.";
  if (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED) return "The server's certificate is not valid yet.";
  if (flags & G_TLS_CERTIFICATE_REVOKED) return "The server's certificate has been revoked.";
  if (flags & G_TLS_CERTIFICATE_INSECURE) return "The server's certificate uses an insecure algorithm.";
  if (flags & G_TLS_CERTIFICATE_UNKNOWN_CA) return "The server's certificate is not issued by a trusted authority.";
  return "The server's certificate is not valid.";
}

loop_event page_event(loop_event::kind type, const window_slot& slot, const char* uri) {
  loop_event e{type, slot.webview_label};
  e.url = uri ? uri : "";
  return e;
}

}  // namespace

void gtk_platform::watch_pages(WebKitWebView* view, window_slot& slot) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &slot);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &slot);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &slot);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_ended), &slot);
}

// A committed load sets the document's origin and is reported with its URL; a finished one
// (also after a failure) is reported to the shell.
void gtk_platform::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    slot->shown_origin = origin_of(uri);
    slot->owner->emit(page_event(loop_event::kind::page_committed, *slot, uri));
  }
  if (event == WEBKIT_LOAD_FINISHED) slot->owner->emit({loop_event::kind::page_loaded, slot->label});
}

// The shell shows a failure page of its own instead of the engine's error page.
gboolean gtk_platform::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  if (!is_failure_to_report(error)) return FALSE;
  auto* slot = static_cast<window_slot*>(data);
  auto e = page_event(loop_event::kind::load_failed, *slot, uri);
  e.failure = {loop_event::load_failure::kind::network, error->message ? error->message : ""};
  slot->owner->emit(e);
  return TRUE;
}

// A certificate that is not trusted is never let through: no exception is made for it.
gboolean gtk_platform::on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                                     gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  auto e = page_event(loop_event::kind::load_failed, *slot, uri);
  e.failure = {loop_event::load_failure::kind::certificate, certificate_trouble(flags)};
  slot->owner->emit(e);
  return TRUE;
}

void gtk_platform::on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* slot = static_cast<window_slot*>(data);
  auto e = page_event(loop_event::kind::web_process_ended, *slot, webkit_web_view_get_uri(view));
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      e.end_reason = loop_event::process_end::crashed;
      break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      e.end_reason = loop_event::process_end::memory_limit;
      break;
    default:
      e.end_reason = loop_event::process_end::ended;
      break;
  }
  slot->owner->emit(e);
}

result<void> gtk_platform::load_webview_url(const std::string& label, const std::string& url) {
  WebKitWebView* view = find_webview(label);
  if (!view) return fail("webview not found");
  webkit_web_view_load_uri(view, url.c_str());
  return {};
}

void gtk_platform::watch_network() {
  if (network_watch_) return;
  network_watch_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                    G_CALLBACK(on_network_changed), this);
}

void gtk_platform::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  if (available) static_cast<gtk_platform*>(self)->emit({loop_event::kind::network_available, {}});
}

}  // namespace korvandel::platform::gtk
