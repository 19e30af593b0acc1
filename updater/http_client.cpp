#include "updater/http_client.hpp"

#include <curl/curl.h>

#include <array>
#include <fstream>
#include <new>
#include <sstream>

#include "support/ascii.hpp"

namespace korvandel::updater {

namespace {

// Receive buffer per read from the connection; larger than libcurl's default to keep
// large bodies cheap.
constexpr long receive_buffer_size = 512 * 1024;
constexpr long max_redirects = 10;

bool curl_ready() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

bool usable_proxy_scheme(std::string_view scheme) {
  for (std::string_view known : {"http", "https", "socks4", "socks4a", "socks5", "socks5h"}) {
    if (scheme == known) return true;
  }
  return false;
}

result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read the certificate file " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) return fail("cannot read the certificate file " + path.string());
  return text.str();
}

// The system's bundle of trusted certificates (where this libcurl looks by default)
// followed by the extra certificate.
result<std::string> trust_bundle(const std::filesystem::path& extra, std::string_view extra_pem) {
  std::string bundle;
  const char* system_bundle = nullptr;
  if (CURL* probe = curl_easy_init()) {
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &system_bundle);
    std::filesystem::path system_path = system_bundle ? system_bundle : "/etc/ssl/certs/ca-certificates.crt";
    curl_easy_cleanup(probe);
    auto system = read_file(system_path);
    if (!system) return system;
    bundle = std::move(*system);
  }
  std::string certificate(extra_pem);
  if (!extra.empty()) {
    auto read = read_file(extra);
    if (!read) return read;
    certificate = std::move(*read);
  }
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle += certificate;
  return bundle;
}

struct easy_deleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct slist_deleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct transfer {
  CURL* handle = nullptr;
  const http_client::head_callback* on_head = nullptr;
  const http_client::data_callback* on_data = nullptr;
  response_head head;
  bool block_complete = false;  // the last header block has ended
  bool head_delivered = false;
  bool stopped = false;  // on_head declined the body
  std::optional<std::string> callback_failure;

  bool deliver_head() {
    head_delivered = true;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head.status);
    return (*on_head)(head);
  }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {  // a new response (redirect, informational, final)
    t.head.headers.clear();
    t.block_complete = false;
  } else if (line == "\r\n" || line == "\n") {
    t.block_complete = true;
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    t.head.headers.emplace_back(ascii::trim(line.substr(0, colon)), ascii::trim(line.substr(colon + 1)));
  }
  return size * count;
}

size_t on_body_data(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<transfer*>(user);
  const size_t length = size * count;
  if (length == 0) return 0;
  try {
    if (!t.head_delivered && !t.deliver_head()) {
      t.stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
    (*t.on_data)(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
  } catch (const std::bad_alloc&) {
    t.callback_failure = "out of memory while receiving the response body";
    return CURL_WRITEFUNC_ERROR;
  } catch (...) {
    t.callback_failure = "the response body could not be taken";
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

}  // namespace

struct http_client::settings {
  network_settings network;
  std::optional<std::chrono::milliseconds> timeout;
  std::string ca_bundle;  // empty: the system's default store alone
};

http_client::http_client(std::unique_ptr<settings> s) : settings_(std::move(s)) {}
http_client::http_client(http_client&&) noexcept = default;
http_client& http_client::operator=(http_client&&) noexcept = default;
http_client::~http_client() = default;

result<http_client> http_client::create(const network_settings& network,
                                        std::optional<std::chrono::milliseconds> timeout, const log_sink& sink) {
  if (!curl_ready()) return fail("the HTTP client could not be initialised");
  auto s = std::make_unique<settings>();
  s->network = network;
  s->timeout = timeout;
  if (network.no_proxy) {
    log(sink, log_level::debug, "disabling proxy");
  } else if (network.proxy) {
    if (!usable_proxy_scheme(network.proxy->scheme())) {
      return fail("invalid proxy URL " + network.proxy->href() + ": unsupported proxy scheme");
    }
    log(sink, log_level::debug, "using proxy " + network.proxy->href());
  }
  if (!network.trusted_certificate.empty() || !network.trusted_certificate_pem.empty()) {
    auto bundle = trust_bundle(network.trusted_certificate, network.trusted_certificate_pem);
    if (!bundle) return forward_error(bundle);
    s->ca_bundle = std::move(*bundle);
  }
  return http_client(std::move(s));
}

expected<response_head, transfer_failure> http_client::get(const url::url& target, const header_list& headers,
                                                           const head_callback& on_head,
                                                           const data_callback& on_data) const {
  auto failed = [](std::string message) {
    return unexpected(transfer_failure{failure_stage::send, 0, std::move(message)});
  };
  std::unique_ptr<CURL, easy_deleter> handle(curl_easy_init());
  if (!handle) return failed("the HTTP client could not create a request");
  CURL* h = handle.get();

  std::unique_ptr<curl_slist, slist_deleter> header_lines;
  for (const auto& [name, value] : headers) {
    // "Name;" is libcurl's way of sending a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* grown = curl_slist_append(header_lines.get(), line.c_str());
    if (!grown) return failed("out of memory while building the request");
    (void)header_lines.release();
    header_lines.reset(grown);
  }

  transfer t;
  t.handle = h;
  t.on_head = &on_head;
  t.on_data = &on_data;
  std::array<char, CURL_ERROR_SIZE> detail{};

  curl_easy_setopt(h, CURLOPT_URL, target.href().c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_lines.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect may not leave TLS once the request started with it.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, target.scheme() == "https" ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, max_redirects);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, receive_buffer_size);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail.data());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  if (!settings_->ca_bundle.empty()) {
    curl_blob blob{settings_->ca_bundle.data(), settings_->ca_bundle.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (settings_->timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_->timeout->count()));
  if (settings_->network.no_proxy) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  } else if (settings_->network.proxy) {
    curl_easy_setopt(h, CURLOPT_PROXY, settings_->network.proxy->href().c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  }

  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK) {
    if (!t.head_delivered) t.deliver_head();
    return std::move(t.head);
  }
  if (t.stopped) return std::move(t.head);

  std::string message = t.callback_failure ? *t.callback_failure : curl_easy_strerror(code);
  if (!t.callback_failure && detail[0] != '\0') message += std::string(": ") + detail.data();
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const bool in_body = t.head_delivered || (t.block_complete && status >= 200);
  return unexpected(transfer_failure{in_body ? failure_stage::body : failure_stage::send, status, std::move(message)});
}

}  // namespace korvandel::updater
