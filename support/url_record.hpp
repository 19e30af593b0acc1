#pragma once
// The URL record and the basic URL parser's state machine, for code that needs a state
// override (URL pattern canonicalisation) rather than whole-URL parsing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::url {
enum class encode_set;  // url.hpp
}

namespace korvandel::url::detail {

struct record {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  std::vector<std::string> path;  // an opaque path is path[0]
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  [[nodiscard]] bool special() const;
  [[nodiscard]] bool includes_credentials() const { return !username.empty() || !password.empty(); }
  [[nodiscard]] std::string serialize_path() const;
};

// Appends `text` to `out`, percent-encoding the bytes in the set (see url::percent_encode).
void percent_encode_into(std::string& out, std::string_view text, url::encode_set set);

enum class state {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  hostname,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// The basic URL parser. Without `override`, `url` must be a fresh record and the input is
// trimmed first; with it, `url` is modified in place as the Standard's setters do.
result<void> basic_parse(std::string_view input, const record* base, record& url,
                         std::optional<state> override = std::nullopt);

}  // namespace korvandel::url::detail
