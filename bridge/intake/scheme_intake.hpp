#pragma once
// The custom-scheme ("ipc") transport: reading a page's POST into an invoke request,
// and the responses the page reads back.
#include <optional>
#include <string>
#include <string_view>

#include "bridge/intake/invoke_request.hpp"
#include "support/recent_results.hpp"
#include "support/url.hpp"

namespace korvandel::bridge {

struct scheme_request {
  std::string method;
  std::string uri;  // as received: the path is still percent-encoded
  header_list headers;
  raw_bytes body;
};

struct scheme_response {
  int status = 200;
  header_list headers;
  raw_bytes body;
};

// The answer to a request that never reaches the parser: a CORS preflight (200) or a
// method other than POST (405). nullopt for POST.
std::optional<scheme_response> answer_before_parsing(std::string_view method);

// The Origin headers read lately and what each parses to (a page sends one on every call).
using origin_memo = recent_results<result<url::url>, 4>;

// Reads command name, content type, invoke key, origin, callback ids and body, in that
// order, stopping at the first failure with the text the page sees. The request is taken
// by value: its body and headers move into the invoke request instead of being copied.
// With `origins`, an Origin header read before is not parsed again.
result<invoke_request> parse_scheme_request(scheme_request request, origin_memo* origins = nullptr);

// 500 text/plain, used for parse failures and a webview that is gone.
scheme_response plain_error_response(std::string_view message);
scheme_response json_success_response(const std::string& json_text);
scheme_response raw_success_response(raw_bytes bytes);
scheme_response failure_response(const std::string& json_text);
// Every response gets these two headers just before it is handed back.
void add_cors_headers(scheme_response& response);

}  // namespace korvandel::bridge
