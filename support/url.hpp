#pragma once
// URLs as the WHATWG URL Standard parses, serialises and compares them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.hpp"
#include "support/url_record.hpp"

namespace korvandel::url {

// Views of the components of a parsed URL, without the punctuation the URL API adds
// ("https" not "https:", "q=1" not "?q=1"). They point into the URL they came from.
struct component_views {
  std::string_view scheme, username, password, hostname, port, pathname, query, fragment;
};

class url {
 public:
  // The components as the URL Standard's API (URL class) exposes them.
  [[nodiscard]] const std::string& href() const { return href_; }  // the serialisation
  [[nodiscard]] std::string protocol() const;                      // "https:"
  [[nodiscard]] std::string username() const;
  [[nodiscard]] std::string password() const;
  [[nodiscard]] std::string host() const;      // hostname[:port]
  [[nodiscard]] std::string hostname() const;  // IPv6 in brackets
  [[nodiscard]] std::string port() const;      // "" when absent or default
  [[nodiscard]] std::string pathname() const;
  [[nodiscard]] std::string search() const;  // "" or "?..."
  [[nodiscard]] std::string hash() const;    // "" or "#..."
  [[nodiscard]] std::string origin() const;  // ASCII serialisation; "null" for opaque origins

  [[nodiscard]] std::string_view scheme() const;  // without ":"
  [[nodiscard]] std::optional<std::uint16_t> port_number() const;
  [[nodiscard]] bool special() const;
  [[nodiscard]] bool has_opaque_path() const;

  // Allocation-free access for matchers.
  [[nodiscard]] component_views components() const;
  [[nodiscard]] bool has_host() const { return has_host_; }
  [[nodiscard]] bool has_query() const { return query_begin_ != npos; }
  [[nodiscard]] bool has_fragment() const { return fragment_begin_ != npos; }

  friend bool operator==(const url& a, const url& b) { return a.href_ == b.href_; }

  // The URL record behind this URL (for parsing against it as a base, or with a state override).
  [[nodiscard]] detail::record to_record() const;
  static url from_record(const detail::record& r);

 private:
  friend class parser;
  static constexpr std::uint32_t npos = 0xffffffffu;
  [[nodiscard]] std::string_view slice(std::uint32_t b, std::uint32_t e) const {
    return std::string_view(href_).substr(b, e - b);
  }

  std::string href_;
  // Offsets of the components inside href_: [begin, end) of each; query and fragment
  // begin after their '?' / '#', npos when absent.
  std::uint32_t scheme_end_ = 0;
  std::uint32_t username_begin_ = 0, username_end_ = 0;
  std::uint32_t password_begin_ = 0, password_end_ = 0;
  std::uint32_t host_begin_ = 0, host_end_ = 0;
  std::uint32_t port_begin_ = 0, port_end_ = 0;
  std::uint32_t path_begin_ = 0, path_end_ = 0;
  std::uint32_t query_begin_ = npos, query_end_ = 0;
  std::uint32_t fragment_begin_ = npos;
  std::optional<std::uint16_t> port_;
  bool has_host_ = false;
  bool opaque_path_ = false;
  bool special_ = false;
};

// The basic URL parser with an optional base; failure carries a reason.
result<url> parse(std::string_view input, const url* base = nullptr);

// The host parser's domain to ASCII (UTS #46 with the Standard's options); used by the
// conformance data for IDNA. `be_strict` false as the URL parser calls it.
result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

// The host parser: a serialised host (domain, IPv4, "[IPv6]", or opaque host when
// `not_special`).
result<std::string> parse_host(std::string_view input, bool not_special = false);

// True when `base` can express `target` as a relative reference (the make-relative test):
// `base` has a hierarchical path, and both have the same scheme, host and port.
[[nodiscard]] bool can_make_relative(const url& base, const url& target);

// The percent-encode sets of the URL Standard.
enum class encode_set { c0_control, fragment, query, special_query, path, userinfo, component, form };

// UTF-8 percent-encodes every byte of `text` in the set (bytes >= 0x80 always).
[[nodiscard]] std::string percent_encode(std::string_view text, encode_set set);
// Decodes %XX escapes; other bytes pass through. The result is bytes, not checked as UTF-8.
[[nodiscard]] std::string percent_decode(std::string_view text);

[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);
[[nodiscard]] bool is_special_scheme(std::string_view scheme);

}  // namespace korvandel::url
