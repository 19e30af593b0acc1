// The basic URL parser of the URL Standard, its serialiser and the URL API's getters.
#include "support/url.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "support/url_record.hpp"
#include "support/url_utf8.hpp"

namespace korvandel::url {
namespace detail {
namespace {

// Stands for the end of the input in the state machine. It lies above U+10FFFF, so it cannot be
// mistaken for a real code point.
constexpr char32_t eof = 0xffffffffu;

bool is_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
// Changes ASCII capitals only. The cast keeps just the low bits, so callers pass ASCII characters
// or single bytes.
char lower(char32_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Writes c as UTF-8 in one to four bytes, then has them percent-encoded by the given set. U+20AC,
// for example, becomes e2 82 ac: its top four bits are 2, the next six are 2 and the last six are
// 0x2c.
void append_encoded(std::string& out, char32_t c, encode_set set) {
  char bytes[4];
  std::size_t n = 0;
  if (c < 0x80) {
    bytes[n++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[n++] = static_cast<char>(0xc0 | (c >> 6));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    bytes[n++] = static_cast<char>(0xe0 | (c >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3f));
  } else {
    bytes[n++] = static_cast<char>(0xf0 | (c >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    bytes[n++] = static_cast<char>(0x80 | (c & 0x3f));
  }
  percent_encode_into(out, std::string_view(bytes, n), set);
}

bool windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool normalized_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && s[1] == ':'; }

// A drive letter counts only when the input ends there or a separator follows, so `C:/x` and `C|`
// match while `C:x` does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_alpha(s[0]) || (s[1] != ':' && s[1] != '|')) return false;
  if (s.size() == 2) return true;
  char32_t c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Only `a` is folded, so `b` must already be lower case, as the literals in the two functions
// below are.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}
bool single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
// Percent-encoded dots count as dots, so `%2E.` climbs a directory just as `..` does.
bool double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// Removes the last segment, but leaves the lone drive letter of a file URL in place, so `C:/..`
// cannot climb above `C:`. An empty path stays empty.
void shorten_path(record& url) {
  if (url.scheme == "file" && url.path.size() == 1 && normalized_windows_drive_letter(url.path[0])) return;
  if (!url.path.empty()) url.path.pop_back();
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), since one such byte begins
// each code point.
std::size_t code_point_count(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

}  // namespace

bool record::special() const { return is_special_scheme(scheme); }

std::string record::serialize_path() const {
  if (opaque_path) return path.empty() ? std::string() : path[0];
  std::string out;
  for (const auto& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

// Runs the state machine over the decoded input and fills `url` as it goes. Without `override` it
// parses a whole URL from the scheme on; with one it starts in that state, works on the values
// `url` already has, and several states return as soon as their part is read. On failure `url` may
// be partly changed, since fields are written before later input has been checked. `base` may be
// null, and then relative input fails in the no_scheme state.
result<void> basic_parse(std::string_view raw_input, const record* base, record& url, std::optional<state> override) {
  std::string_view trimmed = raw_input;
  if (!override) {
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= 0x20) trimmed.remove_prefix(1);
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= 0x20) trimmed.remove_suffix(1);
  }
  // Tabs and line breaks are removed wherever they stand, before p indexes the input, so a scheme
  // broken over two lines still reads as one word.
  std::u32string input = decode_utf8(trimmed);
  std::erase_if(input, [](char32_t c) { return c == '\t' || c == '\n' || c == '\r'; });

  state st = override.value_or(state::scheme_start);
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(input.size());
  auto remaining_starts = [&](std::ptrdiff_t p, char32_t c) { return p + 1 < n && input[p + 1] == c; };

  // p reaches n so that the current state sees eof and can finish its part. A state that does
  // `--p` hands the same code point to the next state; at eof this also keeps the loop alive for
  // another round, because p is below n when the exit test runs. p is signed, as it can drop to
  // -1.
  for (std::ptrdiff_t p = 0;; ++p) {
    const char32_t c = p < n ? input[p] : eof;
    switch (st) {
      case state::scheme_start:
        if (is_alpha(c)) {
          buffer += lower(c);
          st = state::scheme;
        } else if (!override) {
          st = state::no_scheme;
          --p;
        } else {
          return fail("invalid scheme");
        }
        break;

      case state::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += lower(c);
        } else if (c == ':') {
          if (override) {
            // With an override, a scheme change is ignored without an error when it would cross
            // between special and other schemes, give `file` to a URL with credentials or a port,
            // or take `file` from a URL with an empty host.
            if (url.special() != is_special_scheme(buffer)) return {};
            if ((url.includes_credentials() || url.port) && buffer == "file") return {};
            if (url.scheme == "file" && url.host && url.host->empty()) return {};
          }
          url.scheme = buffer;
          if (override) {
            // A port kept from the old scheme may be the default of the new one: 443 under `http`
            // is dropped when the scheme becomes `https`.
            if (url.port && url.port == default_port(url.scheme)) url.port.reset();
            return {};
          }
          buffer.clear();
          if (url.scheme == "file") {
            st = state::file;
          } else if (url.special() && base && base->scheme == url.scheme) {
            // Input with the same special scheme as the base may still be relative: `https:a`
            // resolves against an https base, while against an http base it names the host a.
            st = state::special_relative_or_authority;
          } else if (url.special()) {
            st = state::special_authority_slashes;
          } else if (remaining_starts(p, '/')) {
            st = state::path_or_authority;
            ++p;
          } else {
            // No slash follows the scheme, as in `mailto:x`. The rest is one opaque string, and
            // path[0] must exist before the opaque_path state appends to it.
            url.opaque_path = true;
            url.path.assign(1, std::string());
            st = state::opaque_path;
          }
        } else if (!override) {
          buffer.clear();
          st = state::no_scheme;
          // There was no scheme after all, as in `a/b`: the loop's ++p brings the position back to
          // 0, and the whole input is read again as relative.
          p = -1;
        } else {
          return fail("invalid scheme");
        }
        break;

      case state::no_scheme:
        // A base with an opaque path has no segments to resolve against, so it accepts only a
        // fragment.
        if (!base || (base->opaque_path && c != '#')) return fail("relative URL without a base");
        if (base->opaque_path && c == '#') {
          url.scheme = base->scheme;
          url.opaque_path = true;
          url.path = base->path;
          url.query = base->query;
          url.fragment = std::string();
          st = state::fragment;
        } else if (base->scheme != "file") {
          st = state::relative;
          --p;
        } else {
          st = state::file;
          --p;
        }
        break;

      case state::special_relative_or_authority:
        if (c == '/' && remaining_starts(p, '/')) {
          st = state::special_authority_ignore_slashes;
          ++p;
        } else {
          st = state::relative;
          --p;
        }
        break;

      case state::path_or_authority:
        if (c == '/') {
          st = state::authority;
        } else {
          st = state::path;
          --p;
        }
        break;

      case state::relative:
        url.scheme = base->scheme;
        if (c == '/') {
          st = state::relative_slash;
        } else if (url.special() && c == '\\') {
          st = state::relative_slash;
        } else {
          // The base's parts are copied first and then cut back: '?' replaces the query, '#' and
          // empty input keep it, and other text drops the query and the last path segment before
          // adding its own segments.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = std::string();
            st = state::query;
          } else if (c == '#') {
            url.fragment = std::string();
            st = state::fragment;
          } else if (c != eof) {
            url.query.reset();
            shorten_path(url);
            st = state::path;
            --p;
          }
        }
        break;

      case state::relative_slash:
        if (url.special() && (c == '/' || c == '\\')) {
          st = state::special_authority_ignore_slashes;
        } else if (c == '/') {
          st = state::authority;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          st = state::path;
          --p;
        }
        break;

      case state::special_authority_slashes:
        if (c == '/' && remaining_starts(p, '/')) {
          st = state::special_authority_ignore_slashes;
          ++p;
        } else {
          st = state::special_authority_ignore_slashes;
          --p;
        }
        break;

      case state::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          st = state::authority;
          --p;
        }
        break;

      case state::authority:
        if (c == '@') {
          // A second '@' shows that the earlier one belonged to the credentials, so it is put back
          // in encoded form: `a@b@h` gives the username `a%40b`.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first ':' splits the username from the password; later ones become part of
            // the password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_into(password_token_seen ? url.password : url.username, std::string_view(&b, 1),
                                encode_set::userinfo);
          }
          buffer.clear();
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return fail("missing host");
          // The buffer held host text, not credentials, so the position goes back to its start.
          // With `ab` before a '/', p drops by 3 and the loop's ++p lands on the a. Code points
          // are counted, not bytes, because p indexes the decoded input.
          p -= static_cast<std::ptrdiff_t>(code_point_count(buffer)) + 1;
          buffer.clear();
          st = state::host;
        } else {
          append_utf8(buffer, c);
        }
        break;

      case state::host:
      case state::hostname:
        if (override && url.scheme == "file") {
          --p;
          st = state::file_host;
        } else if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return fail("missing host");
          if (override == state::hostname) return fail("a port is not part of a hostname");
          auto host = parse_host(buffer, !url.special());
          if (!host) return forward_error(host);
          url.host = std::move(*host);
          buffer.clear();
          st = state::port;
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          --p;
          if (url.special() && buffer.empty()) return fail("missing host");
          if (override && buffer.empty() && (url.includes_credentials() || url.port)) {
            return fail("cannot remove the host of a URL with credentials or a port");
          }
          auto host = parse_host(buffer, !url.special());
          if (!host) return forward_error(host);
          url.host = std::move(*host);
          buffer.clear();
          st = state::path_start;
          if (override) return {};
        } else {
          // Colons inside brackets belong to an IPv6 address and must not end the host, as in
          // `[::1]:81`.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          append_utf8(buffer, c);
        }
        break;

      case state::port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == eof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\') || override) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checked after each digit, so the sum cannot overflow 32 bits however many digits
              // there are. Leading zeros add nothing: `0081` is 81.
              if (port > 65535) return fail("port out of range");
            }
            // The default port is stored as no port, so an http URL written with port 80 equals
            // one written without it.
            if (default_port(url.scheme) == port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
            // With an override, digits followed by other text still set the port, so `81x` gives
            // 81; only input that starts without a digit reaches the failure below.
            if (override) return {};
          }
          if (override) return fail("invalid port");
          st = state::path_start;
          --p;
        } else {
          return fail("invalid port");
        }
        break;

      case state::file:
        url.scheme = "file";
        url.host = std::string();
        if (c == '/' || c == '\\') {
          st = state::file_slash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = std::string();
            st = state::query;
          } else if (c == '#') {
            url.fragment = std::string();
            st = state::fragment;
          } else if (c != eof) {
            url.query.reset();
            // A relative path that starts with a drive letter is complete in itself, so nothing of
            // the base's path is kept. Otherwise shorten_path takes off the base's last segment
            // and the new ones are added.
            if (!starts_with_windows_drive_letter(std::u32string_view(input).substr(static_cast<std::size_t>(p)))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            st = state::path;
            --p;
          }
        } else {
          st = state::path;
          --p;
        }
        break;

      case state::file_slash:
        if (c == '/' || c == '\\') {
          st = state::file_host;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            // `/x` against a base on drive `C:` stays on that drive: the letter is carried over
            // unless the input names a drive of its own.
            if (!starts_with_windows_drive_letter(std::u32string_view(input).substr(static_cast<std::size_t>(p))) &&
                !base->path.empty() && normalized_windows_drive_letter(base->path[0])) {
              url.path.push_back(base->path[0]);
            }
          }
          st = state::path;
          --p;
        }
        break;

      case state::file_host:
        if (c == eof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (!override && windows_drive_letter(buffer)) {
            st = state::path;
          } else if (buffer.empty()) {
            url.host = std::string();
            if (override) return {};
            st = state::path_start;
          } else {
            auto host = parse_host(buffer, false);
            if (!host) return forward_error(host);
            // For a file URL `localhost` and an empty host mean the same machine, so both are
            // stored as the empty host.
            if (*host == "localhost") host->clear();
            url.host = std::move(*host);
            if (override) return {};
            buffer.clear();
            st = state::path_start;
          }
        } else {
          append_utf8(buffer, c);
        }
        break;

      case state::path_start:
        if (url.special()) {
          st = state::path;
          // A special URL gets a path even when none is written: at eof the step back lets the
          // path state add an empty segment, which is serialised as `/`.
          if (c != '/' && c != '\\') --p;
        } else if (!override && c == '?') {
          url.query = std::string();
          st = state::query;
        } else if (!override && c == '#') {
          url.fragment = std::string();
          st = state::fragment;
        } else if (c != eof) {
          st = state::path;
          if (c != '/') --p;
        } else if (override && !url.host) {
          url.path.emplace_back();
        }
        break;

      case state::path:
        if (c == eof || c == '/' || (url.special() && c == '\\') || (!override && (c == '?' || c == '#'))) {
          const bool slash = c == '/' || (url.special() && c == '\\');
          if (double_dot(buffer)) {
            shorten_path(url);
            // A dot segment at the end names a directory, so an empty last segment is added to
            // keep the final slash: `/a/b/..` becomes `/a/`.
            if (!slash) url.path.emplace_back();
          } else if (single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!single_dot(buffer)) {
            if (url.scheme == "file" && url.path.empty() && windows_drive_letter(buffer)) buffer[1] = ':';
            if (url.path.capacity() == 0) url.path.reserve(4);
            url.path.push_back(std::move(buffer));
          }
          // The buffer may have been moved from just above, which leaves its content unspecified,
          // so it must be cleared before the next segment.
          buffer.clear();
          if (c == '?') {
            url.query = std::string();
            st = state::query;
          }
          if (c == '#') {
            url.fragment = std::string();
            st = state::fragment;
          }
        } else {
          append_encoded(buffer, c, encode_set::path);
        }
        break;

      case state::opaque_path:
        if (c == '?') {
          url.query = std::string();
          st = state::query;
        } else if (c == '#') {
          url.fragment = std::string();
          st = state::fragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded: if that part were removed
          // later, a bare space would end the URL and be trimmed by the next parse.
          if (p + 1 < n && (input[p + 1] == '?' || input[p + 1] == '#')) {
            url.path[0] += "%20";
          } else {
            url.path[0] += ' ';
          }
        } else if (c != eof) {
          append_encoded(url.path[0], c, encode_set::c0_control);
        }
        break;

      case state::query:
        if ((!override && c == '#') || c == eof) {
          if (!url.query) url.query = std::string();
          percent_encode_into(*url.query, buffer, url.special() ? encode_set::special_query : encode_set::query);
          buffer.clear();
          if (c == '#') {
            url.fragment = std::string();
            st = state::fragment;
          }
        } else {
          append_utf8(buffer, c);
        }
        break;

      case state::fragment:
        if (c != eof) {
          if (!url.fragment) url.fragment = std::string();
          append_encoded(*url.fragment, c, encode_set::fragment);
        }
        break;
    }
    if (p >= n) break;
  }
  return {};
}

}  // namespace detail

// --- url -----------------------------------------------------------------------------

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

std::optional<std::uint16_t> default_port(std::string_view s) {
  if (s == "http" || s == "ws") return 80;
  if (s == "https" || s == "wss") return 443;
  if (s == "ftp") return 21;
  return std::nullopt;
}

// Writes the URL into one string and records where its parts begin and end, so the getters only
// cut slices. The offsets leave out the separators, and an absent username, password or port gets
// an empty range. to_record rebuilds the fields from the same offsets, so the two must change
// together.
url url::from_record(const detail::record& r) {
  url u;
  auto pos = [&u] { return static_cast<std::uint32_t>(u.href_.size()); };
  auto& out = u.href_;
  out.reserve(r.scheme.size() + r.username.size() + r.password.size() + (r.host ? r.host->size() : 0) + 16 +
              (r.query ? r.query->size() : 0) + (r.fragment ? r.fragment->size() : 0));
  out += r.scheme;
  u.scheme_end_ = pos();
  out += ':';
  u.has_host_ = r.host.has_value();
  if (r.host) {
    out += "//";
    u.username_begin_ = u.username_end_ = pos();
    if (r.includes_credentials()) {
      out += r.username;
      u.username_end_ = pos();
      u.password_begin_ = u.password_end_ = pos();
      if (!r.password.empty()) {
        out += ':';
        u.password_begin_ = pos();
        out += r.password;
        u.password_end_ = pos();
      }
      out += '@';
    } else {
      u.password_begin_ = u.password_end_ = pos();
    }
    u.host_begin_ = pos();
    out += *r.host;
    u.host_end_ = u.port_begin_ = u.port_end_ = pos();
    if (r.port) {
      out += ':';
      u.port_begin_ = pos();
      out += std::to_string(*r.port);
      u.port_end_ = pos();
    }
  } else {
    u.username_begin_ = u.username_end_ = u.password_begin_ = u.password_end_ = pos();
    u.host_begin_ = u.host_end_ = u.port_begin_ = u.port_end_ = pos();
    // Without a host, a path whose first segment is empty would be written as `//x` and read back
    // as an authority. The `/.` prevents that, and path_begin_ is set after it, so pathname does
    // not show it.
    if (!r.opaque_path && r.path.size() > 1 && r.path[0].empty()) out += "/.";
  }
  u.path_begin_ = pos();
  if (r.opaque_path) {
    if (!r.path.empty()) out += r.path[0];
  } else {
    for (const auto& segment : r.path) {
      out += '/';
      out += segment;
    }
  }
  u.path_end_ = pos();
  if (r.query) {
    out += '?';
    u.query_begin_ = pos();
    out += *r.query;
  }
  u.query_end_ = pos();
  if (r.fragment) {
    out += '#';
    u.fragment_begin_ = pos();
    out += *r.fragment;
  }
  u.port_ = r.port;
  u.opaque_path_ = r.opaque_path;
  u.special_ = r.special();
  return u;
}

detail::record url::to_record() const {
  detail::record r;
  r.scheme = std::string(scheme());
  r.username = std::string(slice(username_begin_, username_end_));
  r.password = std::string(slice(password_begin_, password_end_));
  if (has_host_) r.host = std::string(slice(host_begin_, host_end_));
  r.port = port_;
  r.opaque_path = opaque_path_;
  auto path = slice(path_begin_, path_end_);
  if (opaque_path_) {
    r.path.emplace_back(path);
  } else {
    // Undoes the joining in from_record: `/a/` gives `a` and an empty segment, and an empty path
    // gives no segments.
    while (!path.empty()) {
      path.remove_prefix(1);  // the '/'
      auto next = path.find('/');
      r.path.emplace_back(path.substr(0, next));
      path = next == std::string_view::npos ? std::string_view() : path.substr(next);
    }
  }
  if (has_query()) r.query = std::string(slice(query_begin_, query_end_));
  if (has_fragment()) r.fragment = href_.substr(fragment_begin_);
  return r;
}

std::string url::protocol() const { return href_.substr(0, scheme_end_ + 1); }
std::string url::username() const { return std::string(slice(username_begin_, username_end_)); }
std::string url::password() const { return std::string(slice(password_begin_, password_end_)); }
std::string url::host() const { return std::string(slice(host_begin_, port_end_)); }
std::string url::hostname() const { return std::string(slice(host_begin_, host_end_)); }
std::string url::port() const { return std::string(slice(port_begin_, port_end_)); }
std::string url::pathname() const { return std::string(slice(path_begin_, path_end_)); }
std::string url::search() const {
  if (!has_query() || query_end_ == query_begin_) return {};
  // The character just before the query is its '?'. An empty query returns no text above, so here
  // it looks the same as no query.
  return std::string(slice(query_begin_ - 1, query_end_));
}
std::string url::hash() const {
  if (!has_fragment() || fragment_begin_ == href_.size()) return {};
  return href_.substr(fragment_begin_ - 1);
}
std::string_view url::scheme() const { return slice(0, scheme_end_); }
std::optional<std::uint16_t> url::port_number() const { return port_; }
bool url::special() const { return special_; }
bool url::has_opaque_path() const { return opaque_path_; }

component_views url::components() const {
  // The views point into href_, so they are valid only while this url exists and is left
  // unchanged.
  return component_views{
      .scheme = scheme(),
      .username = slice(username_begin_, username_end_),
      .password = slice(password_begin_, password_end_),
      .hostname = slice(host_begin_, host_end_),
      .port = slice(port_begin_, port_end_),
      .pathname = slice(path_begin_, path_end_),
      .query = has_query() ? slice(query_begin_, query_end_) : std::string_view(),
      .fragment = has_fragment() ? std::string_view(href_).substr(fragment_begin_) : std::string_view(),
  };
}

std::string url::origin() const {
  auto s = scheme();
  if (s == "blob") {
    // A blob URL takes the origin of the http or https URL held in its path. Since no other scheme
    // is followed, the call to origin goes one level deep and a blob inside a blob gives "null".
    auto inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (s == "ftp" || s == "http" || s == "https" || s == "ws" || s == "wss") {
    return std::string(slice(0, scheme_end_)) + "://" + std::string(slice(host_begin_, port_end_));
  }
  return "null";
}

result<url> parse(std::string_view input, const url* base) {
  detail::record r;
  std::optional<detail::record> base_record;
  if (base) base_record = base->to_record();
  auto parsed = detail::basic_parse(input, base_record ? &*base_record : nullptr, r);
  if (!parsed) return forward_error(parsed);
  return url::from_record(r);
}

bool can_make_relative(const url& base, const url& target) {
  // Scheme, presence of a host, hostname and port must all agree. Credentials are not compared,
  // and default ports match because the parser stores them as no port.
  return !base.has_opaque_path() && base.scheme() == target.scheme() && base.has_host() == target.has_host() &&
         base.components().hostname == target.components().hostname && base.port_number() == target.port_number();
}

}  // namespace korvandel::url
