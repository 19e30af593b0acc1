// Web contexts: the default and the ephemeral one, the certificates they trust, and what
// every context is prepared with before it starts a web process.
#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {

result<void> gtk_platform::trust_certificate(const std::string& host, const std::string& pem) {
  GError* failure = nullptr;
  object_ptr<GTlsCertificate> cert(
      g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), &failure));
  error_ptr e(failure);
  if (!cert) return fail(std::string("the certificate is not valid PEM: ") + (e ? e->message : "unknown error"));
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), cert.get(), host.c_str());
  trusted_.emplace_back(host, std::move(cert));
  return {};
}

WebKitWebContext* gtk_platform::ephemeral_context() {
  if (!ephemeral_) {
    ephemeral_ = webkit_web_context_new_ephemeral();
    for (auto& [host, cert] : trusted_) {
      webkit_web_context_allow_tls_certificate_for_host(ephemeral_, cert.get(), host.c_str());
    }
  }
  return ephemeral_;
}

void gtk_platform::prepare_context(WebKitWebContext* context) {
  if (prepared_.count(context)) return;
  prepared_[context] = true;
  // The message channel's web-process extension; set before the context starts a web process.
  if (!resources_.empty()) webkit_web_context_set_web_extensions_directory(context, resources_.c_str());
  // Downloads are not kept: every download the engine starts is cancelled at once.
  g_signal_connect(
      context, "download-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }),
      nullptr);
}

}  // namespace korvandel::platform::gtk
