// Web contexts: the persistent and the ephemeral one, the certificates they trust, where the
// persistent one keeps its website data, and what every context is prepared with before it
// starts a web process.
#include <glib/gstdio.h>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {
namespace {

std::string user_folder(const char* base, const std::string& name) {
  g_autofree char* path = g_build_filename(base, name.c_str(), nullptr);
  return path;
}

// Builds before this one let the engine keep local storage and IndexedDB in a folder named
// after the program; they move once into the application's own folder, so that nobody's
// data is left behind. Only when the new folder does not exist yet: it is never overwritten.
void adopt_earlier_website_data(const std::string& to) {
  std::string program = g_get_prgname() ? g_get_prgname() : "";
  if (program.empty()) {
    g_autofree char* executable = g_file_read_link("/proc/self/exe", nullptr);
    if (executable) {
      g_autofree char* name = g_path_get_basename(executable);
      program = name;
    }
  }
  if (program.empty()) return;
  const std::string from = user_folder(g_get_user_data_dir(), program);
  if (from == to || !g_file_test(from.c_str(), G_FILE_TEST_IS_DIR) || g_file_test(to.c_str(), G_FILE_TEST_EXISTS)) {
    return;
  }
  (void)g_rename(from.c_str(), to.c_str());
}

}  // namespace

void gtk_platform::set_application_identifier(const std::string& identifier) { identifier_ = identifier; }

// The website data of the persistent context: cookies (cookies.sqlite), local storage,
// IndexedDB, service workers and the like under $XDG_DATA_HOME/<identifier>, the HTTP cache
// and the other caches under $XDG_CACHE_HOME/<identifier>; only the user may read either.
// Cookies are stored in SQLite; session cookies are not written and end with the process.
WebKitWebContext* gtk_platform::persistent_context() {
  if (persistent_) return persistent_;
  if (identifier_.empty() || identifier_.find('/') != std::string::npos || identifier_ == "." || identifier_ == "..") {
    persistent_ = webkit_web_context_get_default();
    return persistent_;
  }
  const std::string data = user_folder(g_get_user_data_dir(), identifier_);
  const std::string cache = user_folder(g_get_user_cache_dir(), identifier_);
  adopt_earlier_website_data(data);
  g_mkdir_with_parents(data.c_str(), 0700);
  g_mkdir_with_parents(cache.c_str(), 0700);
  object_ptr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
      WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
      nullptr)));
  const std::string cookies = user_folder(data.c_str(), "cookies.sqlite");
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  persistent_ = webkit_web_context_new_with_website_data_manager(manager.get());
  return persistent_;
}

result<void> gtk_platform::trust_certificate(const std::string& host, const std::string& pem) {
  GError* failure = nullptr;
  object_ptr<GTlsCertificate> cert(
      g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), &failure));
  error_ptr e(failure);
  if (!cert) return fail(std::string("the certificate is not valid PEM: ") + (e ? e->message : "unknown error"));
  webkit_web_context_allow_tls_certificate_for_host(persistent_context(), cert.get(), host.c_str());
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
