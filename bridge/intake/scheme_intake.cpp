/*
 * Reads a page's HTTP-like request into an invoke_request and builds the responses that go back. A
 * request is meant to pass answer_before_parsing first, since parse_scheme_request does not look
 * at the method. The parser takes the command from the path and the key, origin and callback ids
 * from headers, then lets the content type decide how the body is read. The response builders
 * leave out the CORS headers, which add_cors_headers appends as a separate last step.
 */
#include "bridge/intake/scheme_intake.hpp"

#include "bridge/intake/text.hpp"
#include "support/json_depth.hpp"
#include "support/json_fast.hpp"
#include "support/mime.hpp"

namespace korvandel::bridge {
namespace {

raw_bytes bytes_of(std::string_view text) { return raw_bytes(text.begin(), text.end()); }

// An answer the page's transport reads: "Orbel-Response" says success or failure.
scheme_response bridge_response(const char* outcome, const char* content_type, raw_bytes body) {
  scheme_response response;
  response.headers.add("Orbel-Response", outcome);
  response.headers.add("Content-Type", content_type);
  response.body = std::move(body);
  return response;
}

// The path of the request URI, still percent-encoded: after "scheme://authority",
// up to a query or fragment.
std::string_view path_of(std::string_view uri) {
  if (const auto scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    uri.remove_prefix(scheme_end + 3);
    const auto slash = uri.find('/');
    uri = slash == std::string_view::npos ? std::string_view{} : uri.substr(slash);
  }
  return uri.substr(0, uri.find_first_of("?#"));
}

// The two failure texts of one header, so that the page is told whether it was absent or held
// bytes outside plain text.
struct header_texts {
  const char* missing;
  const char* not_string;
};

// A header that is present but empty passes. The view returned points into `headers`, so the list
// must stay in place while it is used.
result<std::string_view> required_header(const header_list& headers, std::string_view name, header_texts texts) {
  const auto value = headers.find(name);
  if (!value) return fail(texts.missing);
  if (!is_plain_header_value(*value)) return fail(texts.not_string);
  return *value;
}

// Adds a third failure to those of required_header: a value that is plain text but no u32, such as
// "12a", an empty one or 4294967296.
result<std::uint32_t> callback_header(const header_list& headers, std::string_view name, header_texts texts,
                                      const char* not_numeric) {
  auto value = required_header(headers, name, texts);
  if (!value) return forward_error(value);
  const auto id = parse_u32_decimal(*value);
  if (!id) return fail(not_numeric);
  return *id;
}

}  // namespace

// Method names are compared with regard to case, so "post" gets the 405. The preflight answer
// keeps the default status 200 and an empty body; its wildcard lets the page send the bridge's own
// headers from another origin.
std::optional<scheme_response> answer_before_parsing(std::string_view method) {
  if (method == "OPTIONS") {
    scheme_response response;
    response.headers.add("Access-Control-Allow-Headers", "*");
    return response;
  }
  if (method != "POST") {
    scheme_response response;
    response.status = 405;
    response.headers.add("Content-Type", "text/plain");
    response.body = bytes_of("only POST and OPTIONS are allowed");
    return response;
  }
  return std::nullopt;
}

result<invoke_request> parse_scheme_request(scheme_request request, origin_memo* origins) {
  invoke_request out;
  // a. the command name
  std::string_view path = path_of(request.uri);
  if (!path.empty()) path.remove_prefix(1);
  // Decoding comes after the path is cut, so an escaped "?" or "#" (%3F, %23) stays part of the
  // command name.
  out.command = percent_decode_lossy(path);

  // b. the content type; absent or not plain text means raw bytes
  mime::mime_type content_type{"application", "octet-stream", {}};
  // An exact match skips the MIME parser. Any other spelling goes through mime::parse below, and a
  // value that is not plain text leaves the octet-stream default.
  if (const auto value = request.headers.find("Content-Type"); value && *value == "application/json") {
    content_type = {"application", "json", {}};  // what the page script sends for JSON arguments
  } else if (value && is_plain_header_value(*value)) {
    auto parsed = mime::parse(*value);
    if (!parsed) return fail("unknown content type");
    content_type = std::move(*parsed);
  }

  // c. to f. the bridge's headers, in this order
  auto key = required_header(request.headers, "Orbel-Invoke-Key",
                             {"missing Orbel-Invoke-Key header", "Orbel invoke key header value must be a string"});
  if (!key) return forward_error(key);
  out.invoke_key = std::string(*key);

  auto origin =
      required_header(request.headers, "Origin", {"missing Origin header", "Origin header value must be a string"});
  if (!origin) return forward_error(origin);
  const auto parse_origin = [](std::string_view text) { return url::parse(text); };
  // `auto` makes origin_url a local value, so moving the URL out below cannot empty a result that
  // the memo keeps.
  auto origin_url = origins ? origins->get(*origin, parse_origin) : parse_origin(*origin);
  if (!origin_url) return fail("Origin header is not a valid URL");
  out.origin = std::move(*origin_url);

  auto callback = callback_header(request.headers, "Orbel-Callback",
                                  {"missing Orbel-Callback header", "Orbel callback header value must be a string"},
                                  "Orbel callback header value must be a numeric string");
  if (!callback) return forward_error(callback);
  out.callback = *callback;

  auto error = callback_header(request.headers, "Orbel-Error",
                               {"missing Orbel-Error header", "Orbel error header value must be a string"},
                               "Orbel error header value must be a numeric string");
  if (!error) return forward_error(error);
  out.error = *error;

  // g. the body, by the whole MIME type: a parameter matches neither kind
  const bool bare = content_type.parameters.empty();
  if (bare && content_type.essence() == "application/octet-stream") {
    out.body = std::move(request.body);
  } else if (bare && content_type.essence() == "application/json") {
    const std::string_view text(reinterpret_cast<const char*>(request.body.data()), request.body.size());
    // An empty JSON body stands for no arguments; the parser would reject it as a syntax error.
    if (request.body.empty()) {
      out.body = nlohmann::json::object();
    } else if (json_depth::nesting(text, max_argument_depth) > max_argument_depth) {
      // Still a successful parse: the callback ids and the key reach the dispatcher along with the
      // refusal.
      out.body = nlohmann::json::object();
      out.refusal = too_deep_text(out.command);
    } else {
      try {
        out.body = json_fast::parse(text, request.body.capacity());
      } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
      }
    }
  } else {
    return fail("content type " + content_type.to_string() + " is not implemented");
  }
  // Moved last, because the lookups above need the list, and the key and origin views point into
  // its strings.
  out.headers = std::move(request.headers);
  return out;
}

scheme_response plain_error_response(std::string_view message) {
  scheme_response response;
  response.status = 500;
  response.headers.add("Content-Type", "text/plain");
  response.body = bytes_of(message);
  return response;
}

scheme_response json_success_response(const std::string& json_text) {
  return bridge_response("ok", "application/json", bytes_of(json_text));
}

scheme_response raw_success_response(raw_bytes bytes) {
  return bridge_response("ok", "application/octet-stream", std::move(bytes));
}

// The status stays 200; only the "Orbel-Response" value marks the failure, unlike
// plain_error_response with its 500.
scheme_response failure_response(const std::string& json_text) {
  return bridge_response("error", "application/json", bytes_of(json_text));
}

// Without the second header a page of another origin could not read "Orbel-Response". Both are
// appended, not replaced, so a second call would duplicate them.
void add_cors_headers(scheme_response& response) {
  response.headers.add("Access-Control-Allow-Origin", "*");
  response.headers.add("Access-Control-Expose-Headers", "Orbel-Response");
}

}  // namespace korvandel::bridge
