#pragma once
// A small HTTPS client over libcurl for the updater's GET requests. Certificates and host
// names are always verified against the system's trust store (plus the network settings'
// extra certificate, when one is given). The system's store is read and parsed once per
// process, by the first request, and shared by every connection after it. A request blocks
// the calling thread; one client may serve requests from several threads at once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "support/expected.hpp"
#include "support/url.hpp"
#include "updater/headers.hpp"
#include "updater/log.hpp"
#include "updater/network.hpp"

namespace korvandel::updater {

struct response_head {
  long status = 0;
  header_list headers;  // of the final response
};

// Where a request failed: before a response head arrived (connection, TLS, time-out) or
// while its body was read.
enum class failure_stage { send, body };

struct transfer_failure {
  failure_stage stage = failure_stage::send;
  long status = 0;  // the response's status when the body failed
  std::string message;
};

class http_client {
 public:
  // Fails when the proxy cannot be used or the extra certificate cannot be read.
  static result<http_client> create(const network_settings& network, std::optional<std::chrono::milliseconds> timeout,
                                    const log_sink& log);

  http_client(http_client&&) noexcept;
  http_client& operator=(http_client&&) noexcept;
  ~http_client();

  // Called once with the final response's head; returning false stops before the body.
  using head_callback = std::function<bool(const response_head&)>;
  // Called with each piece of the body as it arrives; returning false ends the transfer,
  // and get() fails with failure_stage::body.
  using data_callback = std::function<bool(std::span<const std::uint8_t>)>;

  // A GET request. Returns the response head (also when on_head stopped the transfer).
  [[nodiscard]] expected<response_head, transfer_failure> get(const url::url& target, const header_list& headers,
                                                              const head_callback& on_head,
                                                              const data_callback& on_data) const;

 private:
  struct settings;
  explicit http_client(std::unique_ptr<settings> s);
  std::unique_ptr<settings> settings_;
};

}  // namespace korvandel::updater
