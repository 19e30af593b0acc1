#include "updater/http_client.hpp"

#include <curl/curl.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string_view>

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

// Where this libcurl looks for the system's trust store by default: its bundle of
// certificates (the Debian one when it names none) and its directory of hashed
// certificates (none when it names none). Asked once.
struct system_locations {
  bool known = false;  // false: libcurl could not be asked
  std::filesystem::path bundle;
  std::string directory;
};

const system_locations& default_locations() {
  static const system_locations where = [] {
    system_locations w;
    CURL* probe = curl_easy_init();
    if (!probe) return w;
    w.known = true;
    const char* value = nullptr;
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &value);
    w.bundle = value ? value : "/etc/ssl/certs/ca-certificates.crt";
    value = nullptr;
    curl_easy_getinfo(probe, CURLINFO_CAPATH, &value);
    if (value) w.directory = value;
    curl_easy_cleanup(probe);
    return w;
  }();
  return where;
}

// The system's bundle followed by the extra certificate, for libcurl to parse on every
// connection: the way taken only when the trust store below cannot be (a TLS library other
// than the OpenSSL this is built with, or material that does not parse, whose error libcurl
// then reports itself).
result<std::string> trust_bundle(std::string_view extra_pem) {
  std::string bundle;
  if (default_locations().known) {
    auto system = read_file(default_locations().bundle);
    if (!system) return system;
    bundle = std::move(*system);
  }
  if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
  bundle += extra_pem;
  return bundle;
}

// libcurl speaks TLS through the same OpenSSL that this file is built against, so its
// connections can be handed a certificate store made here.
bool curl_uses_our_openssl() {
  static const bool same = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    const std::string ours = "OpenSSL/" + std::to_string(OPENSSL_VERSION_MAJOR) + ".";
    return info && info->ssl_version && std::string_view(info->ssl_version).starts_with(ours);
  }();
  return same;
}

struct store_deleter {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using store_ptr = std::unique_ptr<X509_STORE, store_deleter>;

struct info_stack_deleter {
  void operator()(STACK_OF(X509_INFO) * stack) const { sk_X509_INFO_pop_free(stack, X509_INFO_free); }
};
using info_stack = std::unique_ptr<STACK_OF(X509_INFO), info_stack_deleter>;

// The certificates (and revocation lists) of PEM text; nullptr when the text does not parse.
info_stack parse_pem(std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return nullptr;
  BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!in) return nullptr;
  info_stack parsed(PEM_X509_INFO_read_bio(in, nullptr, nullptr, nullptr));
  BIO_free(in);
  return parsed;
}

// Adds every certificate and revocation list of `items`; the count of certificates, or -1
// when the store refused one.
int add_to(X509_STORE* store, const STACK_OF(X509_INFO) * items) {
  int certificates = 0;
  for (int i = 0; i < sk_X509_INFO_num(items); ++i) {
    const X509_INFO* item = sk_X509_INFO_value(items, i);
    if (item->x509) {
      if (X509_STORE_add_cert(store, item->x509) != 1) return -1;
      ++certificates;
    }
    if (item->crl && X509_STORE_add_crl(store, item->crl) != 1) return -1;
  }
  return certificates;
}

// The system's trust store, made once per process, by the first request that needs it.
// Where libcurl names a directory of hashed certificates, the store looks a certificate up
// there when a chain needs it, and nothing is parsed up front: the bundle holds the same
// certificates (both are written from one list), and parsing its hundred and more took
// some 1.7 MB that a check keeps for the life of the process. Without a directory the
// bundle is parsed. Every connection of a client without an extra certificate shares the
// store; a client with one gets a store of its own, with the parsed certificates if any,
// so nothing is parsed twice.
class system_trust {
 public:
  static const system_trust& instance() {
    // Made on first use and never destroyed: a request still running on another thread
    // while the process exits keeps a store that is valid.
    static const system_trust& trust = *new system_trust;
    return trust;
  }

  // nullptr when there is no directory and the system's bundle cannot be read or holds no
  // certificate.
  [[nodiscard]] X509_STORE* shared_store() const { return shared_.get(); }

  // A new store with the system's certificates and those of `extra_pem`; nullptr when the
  // system's store is unusable or `extra_pem` does not parse.
  [[nodiscard]] store_ptr store_with(std::string_view extra_pem) const {
    if (!shared_) return nullptr;
    const info_stack extra = parse_pem(extra_pem);
    if (!extra) return nullptr;
    store_ptr store = empty_store();
    if (!store || (system_ && add_to(store.get(), system_.get()) < 0) || add_to(store.get(), extra.get()) < 0) {
      return nullptr;
    }
    return store;
  }

 private:
  system_trust() {
    const auto& where = default_locations();
    if (!where.known) return;
    if (!where.directory.empty()) {
      shared_ = empty_store();
      return;
    }
    auto text = read_file(where.bundle);
    if (!text) return;
    system_ = parse_pem(*text);
    if (!system_) return;
    store_ptr store = empty_store();
    if (store && add_to(store.get(), system_.get()) > 0) shared_ = std::move(store);
  }

  // Set up the way libcurl sets up the stores it makes for peers that are verified: the
  // system's directory of hashed certificates is looked in when a chain needs it, chains
  // are built from the trusted certificates first, and a trusted intermediate certificate
  // is an anchor of its own.
  [[nodiscard]] store_ptr empty_store() const {
    store_ptr store(X509_STORE_new());
    if (!store) return nullptr;
    const auto& directory = default_locations().directory;
    if (!directory.empty() && X509_STORE_load_path(store.get(), directory.c_str()) != 1) return nullptr;
    X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
  }

  info_stack system_;
  store_ptr shared_;
};

// Hands a new TLS connection the client's store. libcurl fills a connection's store (from
// the bundle and directory it is given: none here) after this and sets its verification
// flags on it, the same flags the store already has, so the shared store is not changed.
CURLcode use_trust_store(CURL*, void* ssl_ctx, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

// Whether the request may go through a proxy spoken to over TLS: the configured proxy, or
// one the environment names with an https URL (libcurl's way). libcurl prepares the
// proxy's TLS connection with the same hook as the server's, and a proxy is verified
// against the system's trust store alone, so such a request keeps libcurl's own handling.
bool tls_proxy_possible(const network_settings& network) {
  if (network.no_proxy) return false;
  if (network.proxy) return network.proxy->scheme() == "https";
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"}) {
    const char* value = std::getenv(name);
    if (value && ascii::lower(std::string_view(value).substr(0, 8)) == "https://") return true;
  }
  return false;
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
    if (!(*t.on_data)(std::span(reinterpret_cast<const std::uint8_t*>(data), length))) {
      t.callback_failure = "the response body was refused";
      return CURL_WRITEFUNC_ERROR;
    }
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
  bool extra_certificate = false;
  std::string extra_pem;  // the extra certificate's text

  // The store the connections are handed, made by the first request that can use one;
  // nullptr when none can be made.
  X509_STORE* trust_store() {
    std::call_once(store_made, [this] {
      if (!curl_uses_our_openssl()) return;
      const auto& system = system_trust::instance();
      if (extra_certificate) {
        store = system.store_with(extra_pem);
      } else if (X509_STORE* shared = system.shared_store(); shared && X509_STORE_up_ref(shared) == 1) {
        store.reset(shared);
      }
    });
    return store.get();
  }

  // Without a store: the system's bundle and the extra certificate as one text for libcurl
  // (empty when there is no extra certificate: libcurl's default store alone).
  const std::string& ca_bundle() {
    std::call_once(bundle_made, [this] {
      if (!extra_certificate) return;
      if (auto bundle = trust_bundle(extra_pem)) bundle_text = std::move(*bundle);
    });
    return bundle_text;
  }

 private:
  std::once_flag store_made;
  store_ptr store;
  std::once_flag bundle_made;
  std::string bundle_text;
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
    // A file that cannot be read (the system's bundle or the extra certificate) fails the
    // client; the system's bundle is only opened here and parsed by the first request.
    if (default_locations().known) {
      if (std::ifstream system(default_locations().bundle, std::ios::binary); !system) {
        return fail("cannot read the certificate file " + default_locations().bundle.string());
      }
    }
    s->extra_certificate = true;
    s->extra_pem = network.trusted_certificate_pem;
    if (!network.trusted_certificate.empty()) {
      auto read = read_file(network.trusted_certificate);
      if (!read) return forward_error(read);
      s->extra_pem = std::move(*read);
    }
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

  settings& s = *settings_;
  X509_STORE* store = tls_proxy_possible(s.network) ? nullptr : s.trust_store();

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
  if (store) {
    // libcurl reads no bundle and no directory for the connection; the store takes their place.
    curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, use_trust_store);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, store);
  } else if (const std::string& bundle = s.ca_bundle(); !bundle.empty()) {
    curl_blob blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }
  if (s.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(s.timeout->count()));
  // Without a time-out a connection that stops sending would hold the request for good: a
  // transfer slower than a byte a second for the stall time ends with an error.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.network.stall_time.count()));
  if (s.network.no_proxy) {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  } else if (s.network.proxy) {
    curl_easy_setopt(h, CURLOPT_PROXY, s.network.proxy->href().c_str());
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
