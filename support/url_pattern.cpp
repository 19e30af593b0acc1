// URL patterns: component canonicalisation, URLPatternInit processing, the constructor
// string parser, compiled component matchers and matching.
#include "support/url_pattern.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "support/url.hpp"
#include "support/url_pattern_parts.hpp"
#include "support/url_record.hpp"

namespace korvandel::url_pattern {
namespace detail {

// --- canonicalisation -----------------------------------------------------------------

namespace {

using url::detail::basic_parse;
using url::detail::record;
using url::detail::state;

// The value is tried as the scheme of a dummy URL and the parsed scheme is read back, so the URL
// parser decides what is valid and how it is spelled: "HTTP" comes back as "http". An empty value
// returns early because "://dummy.test" has no scheme to parse. This function also serves as the
// encoding callback for fixed text in protocol patterns.
result<std::string> canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  auto parsed = url::parse(std::string(value) + "://dummy.test");
  if (!parsed) return fail("invalid protocol in pattern");
  return std::string(parsed->scheme());
}

// Percent-encoding has no failure path here. The result type is kept so that the function fits the
// same callback slot as the canonicalisers that can fail.
result<std::string> canonicalize_username(std::string_view value) {
  return url::percent_encode(value, url::encode_set::userinfo);
}

result<std::string> canonicalize_password(std::string_view value) {
  return url::percent_encode(value, url::encode_set::userinfo);
}

// Parses the value into a scratch record, starting at the hostname state, and reads the host back.
// The protocol matters because the URL parser treats hosts of special schemes differently from
// others. process_init passes the effective protocol, while pattern::compile passes none and so
// gets the "https" treatment.
result<std::string> canonicalize_hostname(std::string_view value, std::optional<std::string_view> protocol = {}) {
  if (value.empty()) return std::string();
  record r;
  if (protocol) r.scheme = std::string(*protocol);
  // Without a protocol the hostname is canonicalised as a domain, as for special schemes.
  if (r.scheme.empty()) r.scheme = "https";
  if (!basic_parse(value, nullptr, r, state::hostname)) return fail("invalid hostname in pattern");
  return r.host.value_or(std::string());
}

// Checks characters and lowers hex digits without parsing an address, because the text may be just
// a piece of one between pattern groups. For example "[2001:DB8:" becomes "[2001:db8:", although
// it is not a complete address. A character outside hex digits, brackets and colons is an error.
result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return fail("invalid IPv6 hostname in pattern");
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// The scheme is set before parsing so that the parser can relate the port to it. A record whose
// port is unset after a successful parse gives an empty string, the same form as a port that was
// not written. pattern::compile passes no protocol and handles literal default ports itself.
result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol = {}) {
  if (value.empty()) return std::string();
  record r;
  if (protocol) r.scheme = std::string(*protocol);
  if (!basic_parse(value, nullptr, r, state::port)) return fail("invalid port in pattern");
  return r.port ? std::to_string(*r.port) : std::string();
}

// Callers may pass a piece of a path that has no leading slash. Such a piece is parsed behind "/-"
// and those two characters are cut off afterwards: "bar" is parsed as "/-bar" and returned as
// "bar". A bare "/" would not do, since a piece starting with ".." would then be read as a dot
// segment and collapse, whereas "/-.." is an ordinary segment.
result<std::string> canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  std::string modified = leading_slash ? "" : "/-";
  modified += value;
  record r;
  if (!basic_parse(modified, nullptr, r, state::path_start)) return fail("invalid pathname in pattern");
  auto out = r.serialize_path();
  if (!leading_slash) out.erase(0, 2);
  return out;
}

// For schemes whose path is one opaque string rather than a list of segments. The record is given
// a single empty path entry before parsing, because the result is collected in and read from
// r.path[0].
result<std::string> canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  record r;
  r.opaque_path = true;
  r.path.assign(1, std::string());
  if (!basic_parse(value, nullptr, r, state::opaque_path)) return fail("invalid pathname in pattern");
  return r.path[0];
}

result<std::string> canonicalize_search(std::string_view value) {
  if (value.empty()) return std::string();
  record r;
  // The query is made present but empty before the parser starts in the query state, since the
  // usual step that creates it, reading the "?", is skipped. canonicalize_hash prepares the
  // fragment in the same way.
  r.query = std::string();
  if (!basic_parse(value, nullptr, r, state::query)) return fail("invalid search in pattern");
  return r.query.value_or(std::string());
}

result<std::string> canonicalize_hash(std::string_view value) {
  if (value.empty()) return std::string();
  record r;
  r.fragment = std::string();
  if (!basic_parse(value, nullptr, r, state::fragment)) return fail("invalid hash in pattern");
  return r.fragment.value_or(std::string());
}

// --- URLPatternInit processing --------------------------------------------------------

enum class init_type { pattern, url };

// Text taken from a base URL is literal. When it is to become part of a pattern it must be
// escaped, or a character such as "*" in the base's path would act as pattern syntax. For a plain
// URL input it is copied unchanged.
std::string process_base_url_string(std::string_view input, init_type type) {
  if (type != init_type::pattern) return std::string(input);
  return escape_pattern_string(input);
}

// In a pattern, a leading slash may also be written escaped or as the first character of a group,
// so "\/a" and "{/a}" count as absolute there. For a URL input just a real leading "/" counts.
// Empty input is relative.
bool is_absolute_pathname(std::string_view input, init_type type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == init_type::url) return false;
  if (input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

// Builds the result in three layers: the defaults, then what is inherited from the base URL, then
// the fields given in the input, each overriding the one before. With type pattern the given
// fields are kept as pattern text, to be canonicalised piece by piece during compilation. With
// type url they are canonicalised here, and the first failure ends processing.
result<init> process_init(const init& in, init_type type, const std::optional<init>& defaults) {
  init out;
  if (defaults) out = *defaults;
  std::optional<url::url> base;
  if (in.base_url) {
    auto parsed = url::parse(*in.base_url);
    if (!parsed) return fail("invalid base URL: " + parsed.error().message);
    base = std::move(*parsed);
    const auto c = base->components();
    if (!in.protocol) out.protocol = process_base_url_string(c.scheme, type);
    // Credentials of the base are not carried into patterns. The two fields stay unset there, and
    // pattern::compile later turns unset fields into wildcards, so a base URL with a username does
    // not restrict matches to that user.
    if (type != init_type::pattern && !in.protocol && !in.hostname && !in.port && !in.username) {
      out.username = process_base_url_string(c.username, type);
    }
    if (type != init_type::pattern && !in.protocol && !in.hostname && !in.port && !in.username && !in.password) {
      out.password = process_base_url_string(c.password, type);
    }
    if (!in.protocol && !in.hostname) out.hostname = process_base_url_string(c.hostname, type);
    if (!in.protocol && !in.hostname && !in.port) out.port = process_base_url_string(c.port, type);
    if (!in.protocol && !in.hostname && !in.port && !in.pathname) {
      out.pathname = process_base_url_string(c.pathname, type);
    }
    if (!in.protocol && !in.hostname && !in.port && !in.pathname && !in.search) {
      out.search = process_base_url_string(c.query, type);
    }
    if (!in.protocol && !in.hostname && !in.port && !in.pathname && !in.search && !in.hash) {
      out.hash = process_base_url_string(c.fragment, type);
    }
  }
  // Stores a successful value or passes the error on, leaving the target untouched. Taking a
  // result parameter lets the calls below supply either a plain string, in the pattern case, or
  // the outcome of a canonicaliser.
  auto assign = [](std::optional<std::string>& target, result<std::string> value) -> result<void> {
    if (!value) return unexpected(value.error());
    target = std::move(*value);
    return {};
  };
  const bool is_pattern = type == init_type::pattern;
  if (in.protocol) {
    // One trailing ":" is dropped, so "https:" and "https" mean the same. Search and hash below
    // likewise lose one leading "?" or "#".
    std::string_view stripped = *in.protocol;
    if (stripped.ends_with(':')) stripped.remove_suffix(1);
    if (auto r = assign(out.protocol, is_pattern ? std::string(stripped) : canonicalize_protocol(stripped)); !r) {
      return unexpected(r.error());
    }
  }
  if (in.username) {
    if (auto r = assign(out.username, is_pattern ? *in.username : canonicalize_username(*in.username)); !r) {
      return unexpected(r.error());
    }
  }
  if (in.password) {
    if (auto r = assign(out.password, is_pattern ? *in.password : canonicalize_password(*in.password)); !r) {
      return unexpected(r.error());
    }
  }
  // Read from the output, not the input, so that a protocol inherited from the base or set by the
  // defaults also steers the hostname, port and pathname. The view points into out.protocol, so
  // that field must not be assigned again after this point.
  std::optional<std::string_view> protocol;
  if (out.protocol) protocol = *out.protocol;
  if (in.hostname) {
    if (auto r = assign(out.hostname, is_pattern ? *in.hostname : canonicalize_hostname(*in.hostname, protocol)); !r) {
      return unexpected(r.error());
    }
  }
  if (in.port) {
    if (auto r = assign(out.port, is_pattern ? *in.port : canonicalize_port(*in.port, protocol)); !r) {
      return unexpected(r.error());
    }
  }
  if (in.pathname) {
    std::string pathname = *in.pathname;
    // A relative pathname is resolved against the directory of the base path. With base path
    // "/a/b" and pathname "c", the last slash is at index 2, so "/a/" is kept and the result is
    // "/a/c". An opaque base path has no directories, so it is left out. The base part is escaped
    // for patterns before joining, while the given part keeps its pattern syntax.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      auto base_path = process_base_url_string(base->components().pathname, type);
      auto slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (is_pattern) {
      out.pathname = std::move(pathname);
    } else {
      // A missing or empty protocol is treated like a special scheme and gets path-segment
      // handling. With another scheme, such as "data", the path is canonicalised as opaque text.
      auto r = (!protocol || protocol->empty() || url::is_special_scheme(*protocol))
                   ? canonicalize_pathname(pathname)
                   : canonicalize_opaque_pathname(pathname);
      if (auto a = assign(out.pathname, std::move(r)); !a) return unexpected(a.error());
    }
  }
  if (in.search) {
    std::string_view stripped = *in.search;
    if (stripped.starts_with('?')) stripped.remove_prefix(1);
    if (auto r = assign(out.search, is_pattern ? std::string(stripped) : canonicalize_search(stripped)); !r) {
      return unexpected(r.error());
    }
  }
  if (in.hash) {
    std::string_view stripped = *in.hash;
    if (stripped.starts_with('#')) stripped.remove_prefix(1);
    if (auto r = assign(out.hash, is_pattern ? std::string(stripped) : canonicalize_hash(stripped)); !r) {
      return unexpected(r.error());
    }
  }
  return out;
}

// --- regular expressions --------------------------------------------------------------

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether `\` + js[i] (and what follows) is an escape that the u and v flags allow.
bool valid_escape(std::string_view js, std::size_t i, bool in_class) {
  // The index points at the character after the backslash. Characters that follow the escape are
  // looked at just as far as is needed to reject malformed forms, and nothing is consumed:
  // translate_regexp advances its own index.
  const char e = js[i];
  if (std::string_view("^$\\.*+?()[]{}|/").find(e) != std::string_view::npos) return true;
  if (std::string_view("fnrtvdDsSwW").find(e) != std::string_view::npos) return true;
  if (e >= '0' && e <= '9') return true;
  // Valid in both places but with two meanings: a word boundary outside a class and a backspace
  // inside one. translate_regexp separates them.
  if (e == 'b') return true;
  if (e == 'B' || e == 'k') return !in_class;
  if (e == 'c')
    return i + 1 < js.size() && ((js[i + 1] >= 'a' && js[i + 1] <= 'z') || (js[i + 1] >= 'A' && js[i + 1] <= 'Z'));
  if (e == 'p' || e == 'P') return i + 1 < js.size() && js[i + 1] == '{';
  // Exactly two hex digits must follow, as in "\x41". With these flags ECMAScript does not fall
  // back to reading a short form as a plain letter.
  if (e == 'x') return i + 2 < js.size() && is_hex(js[i + 1]) && is_hex(js[i + 2]);
  if (e == 'u') {
    if (i + 1 < js.size() && js[i + 1] == '{') return true;
    return i + 4 < js.size() && is_hex(js[i + 1]) && is_hex(js[i + 2]) && is_hex(js[i + 3]) && is_hex(js[i + 4]);
  }
  // Inside a class more punctuation may be escaped, because the v flag reserves it for class
  // syntax. Outside a class, an escape that has not been accepted by now is an error.
  if (in_class) return std::string_view("-&!#%,:;<=>@`~q").find(e) != std::string_view::npos;
  return false;
}

// The character class escapes with their ECMAScript meaning: ICU's \\d and \\w are Unicode-wide
// and its \\s lacks U+000B and U+FEFF. (ICU takes a bracketed set inside a set as a union.)
const char* ecmascript_class_escape(char e) {
  switch (e) {
    case 'd':
      return "[0-9]";
    case 'D':
      return "[^0-9]";
    case 'w':
      return "[A-Za-z0-9_]";
    case 'W':
      return "[^A-Za-z0-9_]";
    case 's':
      return "[\\t\\n\\x{B}\\f\\r\\p{Zs}\\x{2028}\\x{2029}\\x{FEFF}]";
    case 'S':
      return "[^\\t\\n\\x{B}\\f\\r\\p{Zs}\\x{2028}\\x{2029}\\x{FEFF}]";
    default:
      // A null result tells the caller that the letter is not one of these six classes and the
      // escape should be copied through.
      return nullptr;
  }
}

// Rewrites an ECMAScript pattern (v flag) in ICU's syntax. Named groups become plain
// capturing groups (their numbers do not change); `.` and `$` keep their ECMAScript meaning.
result<std::string> translate_regexp(std::string_view js) {
  // One pass over the source, with branches that move the index on when they take more than one
  // character. Class depth is a counter, not a flag, because v-flag classes can nest, and the same
  // character can need different output inside and outside a class.
  std::string out;
  int class_depth = 0;
  for (std::size_t i = 0; i < js.size(); ++i) {
    char c = js[i];
    if (c == '\\') {
      if (i + 1 >= js.size()) return fail("regular expression ends with a backslash");
      // Checked before rewriting, because ICU accepts escapes of its own that ECMAScript does not
      // have. Copying them through would give the pattern a meaning it has in no other
      // implementation.
      if (!valid_escape(js, i + 1, class_depth > 0)) return fail("invalid escape in regular expression");
      char e = js[++i];
      if (e == 'u' && i + 1 < js.size() && js[i + 1] == '{') {
        out += "\\x";
      } else if (e == '0' && (i + 1 >= js.size() || js[i + 1] < '0' || js[i + 1] > '9')) {
        // ICU reads "\0" as the start of an octal escape that needs digits, so a lone NUL is
        // written by its code point.
        out += "\\x{0}";
      } else if (e == 'b' && class_depth > 0) {
        // U+0008, the backspace that "\b" stands for inside a class.
        out += "\\x{8}";
      } else if (const char* set = ecmascript_class_escape(e)) {
        out += set;
      } else {
        out += '\\';
        out += e;
      }
      continue;
    }
    if (class_depth > 0) {
      if (c == ']') {
        --class_depth;
        out += c;
      } else if (c == '[') {
        ++class_depth;
        out += c;
      } else if (c == '&' && js.substr(i, 2) == "&&") {
        // The pair is consumed together so that the class intersection operator survives. A single
        // "&" goes to the next branch and is escaped.
        out += "&&";
        ++i;
      } else if (c == '&' || c == '{' || c == '}' || c == '$' || c == ' ') {
        out += '\\';
        out += c;
      } else {
        out += c;
      }
      continue;
    }
    if (c == '[') {
      if (js.substr(i, 2) == "[]") {
        // In ECMAScript an empty class matches nothing and "[^]" matches any character. Both are
        // replaced by explicit equivalents: a negative lookahead on nothing, which fails at each
        // position, and a class covering the whole code point range.
        out += "(?!)";
        ++i;
      } else if (js.substr(i, 3) == "[^]") {
        out += "[\\x{0}-\\x{10FFFF}]";
        i += 2;
      } else {
        class_depth = 1;
        out += c;
        if (i + 1 < js.size() && js[i + 1] == '^') out += js[++i];
      }
      continue;
    }
    if (c == '.') {
      // Excludes exactly the four ECMAScript line terminators. ICU's own dot would also stop at
      // others, such as U+0085.
      out += "[^\\n\\r\\x{2028}\\x{2029}]";
    } else if (c == '$') {
      // ICU's "$" also matches just before a line terminator that ends the input, while "\z"
      // matches at the very end alone.
      out += "\\z";
    } else if (c == '(' && js.substr(i, 3) == "(?<" && i + 3 < js.size() && js[i + 3] != '=' && js[i + 3] != '!') {
      // A "(?<" not followed by "=" or "!" opens a named group, as those two would make it a
      // lookbehind. The name is skipped by jumping to its ">", so "(?<year>\d+)" becomes
      // "([0-9]+)". Dropping the name while keeping the parenthesis leaves the group numbering
      // intact.
      auto close = js.find('>', i);
      if (close == std::string_view::npos) return fail("unterminated group name");
      out += '(';
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

// Capturing groups that a part's own regular expression opens.
std::size_t inner_captures(std::string_view js) {
  // Works on the source before translation, which is sound for numbering because translation keeps
  // capturing groups one for one. Escaped characters and class contents are skipped, since a
  // parenthesis there is literal. "(a)(?:b)(?<n>c)" gives 2: the plain group and the named one
  // count, the non-capturing one does not.
  std::size_t count = 0;
  bool in_class = false;
  for (std::size_t i = 0; i < js.size(); ++i) {
    char c = js[i];
    if (c == '\\') {
      ++i;
    } else if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
    } else if (c == '(') {
      if (i + 1 < js.size() && js[i + 1] != '?') {
        ++count;
      } else if (js.substr(i, 3) == "(?<" && i + 3 < js.size() && js[i + 3] != '=' && js[i + 3] != '!') {
        ++count;
      }
    }
  }
  return count;
}

// Decides whether the byte-wise comparisons can replace the regular expression when case is
// ignored. The cast is needed because char may be signed, in which case bytes from 0x80 up would
// be negative.
bool ascii_only(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Folds the letters A to Z and compares other bytes as they are. compile_component therefore picks
// a shape that relies on it just for literals that are pure ASCII.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// One component of a pattern, ready for matching. It is filled in by compile_component and then
// shared as const, so patterns that hold it can be copied cheaply. The vectors names, groups and
// empty_is_undefined run in parallel, one entry for each part that captures, and exec indexes them
// together. The once_flag makes the type neither copyable nor movable, so it has to be built in
// place.
struct compiled_component {
  enum class shape { any, exact, prefix_any, regexp };
  std::string pattern_string;
  std::vector<std::string> names;
  std::vector<std::int32_t> groups;  // capture group number of each name
  // ECMAScript rejects an empty iteration of an optional group, so such a group that
  // captured "" did not participate.
  std::vector<bool> empty_is_undefined;
  bool has_regexp_groups = false;
  bool ignore_case = false;
  // The expression is the general case, so it is the starting value. compile_component narrows it
  // when the parts prove that a simpler test gives the same answer.
  shape kind = shape::regexp;
  std::string literal;  // the whole value (exact) or its required start (prefix_any)
  // Kept after compilation for compare_component, which ranks patterns by their parts and not by
  // their text.
  std::vector<part> parts;

  // The regular expression, in the engine's syntax. It is compiled when first needed: a
  // component whose shape is tested without it may never need it, and the engine's first
  // compilation sets up tables of its own that take milliseconds and memory. A pattern
  // with regular expressions of its own has it compiled at once, which checks them.
  std::string regexp_source;
  // Both are mutable because the compilation happens inside const methods. The flag makes
  // concurrent first uses of a shared component wait for a single compilation, so regexp must be
  // written nowhere else.
  mutable std::once_flag regexp_once;
  mutable std::unique_ptr<icu::RegexPattern> regexp;

  // The compiled expression; nullptr when the engine refuses it.
  [[nodiscard]] const icu::RegexPattern* compiled_regexp() const {
    // A refused expression is remembered as well: the lambda returns normally with a null pointer,
    // the flag counts as used, and later calls return null without trying again.
    std::call_once(regexp_once, [this] {
      UErrorCode status = U_ZERO_ERROR;
      UParseError parse_error{};
      regexp.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(regexp_source),
                                              ignore_case ? UREGEX_CASE_INSENSITIVE : 0, parse_error, status));
      if (U_FAILURE(status)) regexp.reset();
    });
    return regexp.get();
  }

  // Answers from the literal where the shape allows it, without touching the engine. With shape
  // prefix_any and literal "/img/", the value "/img/a.png" passes and "/img" does not, being
  // shorter than the literal. For shape regexp it runs exec and drops the captures, so both
  // methods agree by construction.
  [[nodiscard]] bool test(std::string_view value) const {
    switch (kind) {
      case shape::any:
        return true;
      case shape::exact:
        return ignore_case ? ascii_iequal(value, literal) : value == literal;
      case shape::prefix_any:
        return value.size() >= literal.size() &&
               (ignore_case ? ascii_iequal(value.substr(0, literal.size()), literal) : value.starts_with(literal));
      case shape::regexp:
        break;
    }
    return exec(value).has_value();
  }

  // Uses the expression whatever the shape is, because the captures are needed. The first call on
  // a component may therefore pay for the compilation that test avoided. An engine error is
  // reported like a failed match.
  [[nodiscard]] std::optional<component_result> exec(std::string_view value) const {
    const icu::RegexPattern* expression = compiled_regexp();
    if (!expression) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string and does not copy it, so the string must stay alive and
    // unchanged until the last group has been read.
    auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<std::int32_t>(value.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(expression->matcher(text, status));
    // matches() requires the whole value to match, not just a part of it.
    if (U_FAILURE(status) || !matcher->matches(status) || U_FAILURE(status)) return std::nullopt;
    component_result out;
    out.input = std::string(value);
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::optional<std::string> group;
      // The engine reports -1 for a group that took no part in the match, and the result then
      // holds no value, which is distinct from an empty string. The second test covers optional
      // groups: "(.*)?" on an empty value has start 0 and end 0 and is reported as unset.
      const auto start = matcher->start(groups[k], status);
      if (start >= 0 && !(empty_is_undefined[k] && matcher->end(groups[k], status) == start)) {
        std::string utf8;
        matcher->group(groups[k], status).toUTF8String(utf8);
        group = std::move(utf8);
      }
      out.groups.emplace_back(names[k], std::move(group));
    }
    return out;
  }
};

// Turns pattern text into a matcher: parse into parts, generate an ECMAScript expression,
// translate it for ICU, number the captures, then look for a simpler shape. The encode callback is
// handed to the parser for canonicalising literal text, so the pattern's fixed text has the same
// form as the URL components it meets later.
result<std::shared_ptr<const compiled_component>> compile_component(std::string_view input,
                                                                    const encoding_callback& encode,
                                                                    const options& opts) {
  auto parts = parse_pattern_string(input, opts, encode);
  if (!parts) return unexpected(parts.error());
  auto generated = generate_regexp(*parts, opts);
  auto translated = translate_regexp(generated.source);
  if (!translated) return unexpected(translated.error());
  auto c = std::make_shared<compiled_component>();
  c->regexp_source = std::move(*translated);
  c->pattern_string = generate_pattern_string(*parts, opts);
  // Copied, not moved, because the loops below still read the parts.
  c->parts = *parts;
  c->names = std::move(generated.names);
  c->ignore_case = opts.ignore_case;
  // Numbering starts at 1, since group 0 is the whole match. A capturing part takes one number
  // plus one for each group inside its own expression. If a part "id" has the expression "\d(\d)"
  // and a part "x" follows, "id" gets 1, the counter moves on by 2, and "x" gets 3. Without the
  // inner count, "x" would report the inner digit.
  std::int32_t group = 1;
  for (const auto& p : *parts) {
    if (p.type == part_type::fixed_text) continue;
    c->groups.push_back(group);
    // With a prefix or suffix the repeated unit contains fixed text, so an iteration is not empty
    // even when the captured part is. The rule is therefore limited to groups that have neither.
    c->empty_is_undefined.push_back(p.modifier == part_modifier::optional && p.prefix.empty() && p.suffix.empty());
    group += 1 + static_cast<std::int32_t>(p.type == part_type::regexp ? inner_captures(p.value) : 0);
    if (p.type == part_type::regexp) c->has_regexp_groups = true;
  }
  // Only the pattern's own expressions can be refused: the rest is generated here.
  if (c->has_regexp_groups && !c->compiled_regexp()) {
    return fail("invalid regular expression in pattern: " + generated.source);
  }
  // Shapes that need no regular expression when testing.
  std::string fixed;
  // Joins the unmodified fixed text at the front, and i ends at the first part that is something
  // else. If no part is left the component is a plain comparison. If exactly one is left it may
  // still be a prefix test.
  std::size_t i = 0;
  for (; i < parts->size() && (*parts)[i].type == part_type::fixed_text && (*parts)[i].modifier == part_modifier::none;
       ++i) {
    fixed += (*parts)[i].value;
  }
  // When case is ignored, a literal with non-ASCII characters stays with the expression, because
  // the direct comparison folds ASCII letters alone.
  const bool plain = ascii_only(fixed) || !opts.ignore_case;
  if (i == parts->size() && plain) {
    // An empty pattern has no parts and also ends here, with an empty literal, so it matches just
    // the empty value.
    c->kind = compiled_component::shape::exact;
    c->literal = std::move(fixed);
  } else if (i + 1 == parts->size() && plain) {
    const part& last = parts->back();
    // The wildcard must run to the end with no modifier and no suffix, or the prefix alone would
    // not decide the match. Its own prefix joins the literal: fixed text "/img" and a wildcard
    // with prefix "/" give "/img/". If both are empty, any value matches.
    if (last.type == part_type::full_wildcard && last.modifier == part_modifier::none && last.suffix.empty() &&
        (ascii_only(last.prefix) || !opts.ignore_case)) {
      c->kind =
          last.prefix.empty() && fixed.empty() ? compiled_component::shape::any : compiled_component::shape::prefix_any;
      c->literal = fixed + last.prefix;
    }
  }
  return std::shared_ptr<const compiled_component>(std::move(c));
}

// Asks whether the pattern could match at least one special scheme, so "*" and "http{s}?" count as
// well as "https". The answer selects how the pathname is treated, both in the string parser and
// in pattern::compile.
bool protocol_matches_special_scheme(const compiled_component& protocol) {
  for (const char* scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol.test(scheme)) return true;
  }
  return false;
}

// --- constructor string parser --------------------------------------------------------

namespace {

// The states init and authority are undecided: the parser scans ahead in them and rewinds once it
// knows which component it is in. They and done have no field of their own.
enum class cs_state { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

// State of the scan that splits a pattern string into components. It works on tokens and not
// characters, so a delimiter inside a regular expression or a name is not mistaken for a URL
// delimiter. component_start marks where the current component begins and token_index moves ahead
// of it. On a state change the text between them is stored and both meet again at the new
// component.
struct constructor_parser {
  std::u32string input;
  std::vector<token> tokens;
  init result_init;
  std::size_t component_start = 0;
  std::size_t token_index = 0;
  // The main loop sets this to 1 for each token and adds it at the end. Rewinding and changing
  // state set it to 0, so the token now at token_index is examined under the new state and not
  // skipped.
  std::size_t token_increment = 1;
  std::size_t group_depth = 0;
  std::ptrdiff_t ipv6_bracket_depth = 0;
  bool protocol_matches_special = false;
  cs_state st = cs_state::init;

  // Returns null for init, authority and done. change_state dereferences the result, so its own
  // condition has to exclude the same three states.
  std::optional<std::string>* field(cs_state s) {
    switch (s) {
      case cs_state::protocol:
        return &result_init.protocol;
      case cs_state::username:
        return &result_init.username;
      case cs_state::password:
        return &result_init.password;
      case cs_state::hostname:
        return &result_init.hostname;
      case cs_state::port:
        return &result_init.port;
      case cs_state::pathname:
        return &result_init.pathname;
      case cs_state::search:
        return &result_init.search;
      case cs_state::hash:
        return &result_init.hash;
      default:
        return nullptr;
    }
  }

  // An index past the end gives the last token, which lets next_is_authority_slashes look two
  // tokens ahead without a bounds check. The list must not be empty.
  const token& safe_token(std::size_t i) const { return i < tokens.size() ? tokens[i] : tokens.back(); }

  // Both the text and the token type must fit. A token that is pattern syntax, such as a name or
  // an expression, does not count as a delimiter even if its text is the same, whereas plain,
  // escaped and invalid characters do.
  bool non_special_pattern_char(std::size_t i, std::string_view value) const {
    const token& t = safe_token(i);
    if (t.value != value) return false;
    return t.type == token_type::character || t.type == token_type::escaped_character ||
           t.type == token_type::invalid_character;
  }
  bool is_protocol_suffix() const { return non_special_pattern_char(token_index, ":"); }
  bool next_is_authority_slashes() const {
    return non_special_pattern_char(token_index + 1, "/") && non_special_pattern_char(token_index + 2, "/");
  }
  bool is_identity_terminator() const { return non_special_pattern_char(token_index, "@"); }
  bool is_password_prefix() const { return non_special_pattern_char(token_index, ":"); }
  bool is_port_prefix() const { return non_special_pattern_char(token_index, ":"); }
  bool is_pathname_start() const { return non_special_pattern_char(token_index, "/"); }
  // A "?" can start the search or make the preceding group optional. It is a modifier after a
  // name, an expression, a closing brace or an asterisk, and a search prefix otherwise. So "/:id?"
  // has an optional group, while "/a?b" has the search "b". At index 0 there is nothing to modify.
  bool is_search_prefix() const {
    if (non_special_pattern_char(token_index, "?")) return true;
    if (tokens[token_index].value != "?") return false;
    if (token_index == 0) return true;
    const token& previous = safe_token(token_index - 1);
    return !(previous.type == token_type::name || previous.type == token_type::regexp ||
             previous.type == token_type::close || previous.type == token_type::asterisk);
  }
  bool is_hash_prefix() const { return non_special_pattern_char(token_index, "#"); }
  bool is_group_open() const { return tokens[token_index].type == token_type::open; }
  bool is_group_close() const { return tokens[token_index].type == token_type::close; }
  bool is_ipv6_open() const { return non_special_pattern_char(token_index, "["); }
  bool is_ipv6_close() const { return non_special_pattern_char(token_index, "]"); }

  // Takes the source text from the start of the component up to, but not including, the current
  // token. Group syntax is thus preserved for the later compilation. Token indices count code
  // points, which is why the input is kept as UTF-32.
  std::string make_component_string() const {
    const token& t = tokens[token_index];
    const std::size_t start = safe_token(component_start).index;
    return to_utf8(std::u32string_view(input).substr(start, t.index - start));
  }

  void rewind() {
    token_index = component_start;
    token_increment = 0;
  }
  // Goes back to the start of the component without storing anything. It is used where the scan
  // has just found out which component it has been reading.
  void rewind_and_set_state(cs_state s) {
    rewind();
    st = s;
  }

  // Ends the current component: stores its text, settles components that were passed over, then
  // moves behind the delimiter. skip is the number of delimiter tokens to drop, and 0 leaves the
  // current token as the first of the new component.
  void change_state(cs_state new_state, std::size_t skip) {
    if (st != cs_state::init && st != cs_state::authority && st != cs_state::done) {
      *field(st) = make_component_string();
    }
    if (st != cs_state::init && new_state != cs_state::done) {
      const bool before_host =
          st == cs_state::protocol || st == cs_state::authority || st == cs_state::username || st == cs_state::password;
      if (before_host &&
          (new_state == cs_state::port || new_state == cs_state::pathname || new_state == cs_state::search ||
           new_state == cs_state::hash) &&
          !result_init.hostname) {
        result_init.hostname = "";
      }
      const bool before_path = before_host || st == cs_state::hostname || st == cs_state::port;
      if (before_path && (new_state == cs_state::search || new_state == cs_state::hash) && !result_init.pathname) {
        // A URL with a special scheme has at least "/" as its path, so an empty pathname pattern
        // could not match one.
        result_init.pathname = protocol_matches_special ? "/" : "";
      }
      const bool before_search = before_path || st == cs_state::pathname;
      if (before_search && new_state == cs_state::hash && !result_init.search) result_init.search = "";
    }
    st = new_state;
    token_index += skip;
    component_start = token_index;
    token_increment = 0;
  }

  // Has to run while the ":" is the current token and before change_state, since it compiles the
  // text between component_start and that token. An invalid protocol pattern fails here, before
  // the rest of the string is read.
  result<void> compute_protocol_matches_special() {
    auto protocol = compile_component(make_component_string(), canonicalize_protocol, default_options());
    if (!protocol) return unexpected(protocol.error());
    protocol_matches_special = protocol_matches_special_scheme(**protocol);
    return {};
  }
};

}  // namespace
}  // namespace detail

result<init> parse_constructor_string(std::string_view input, std::optional<std::string_view> base_url) {
  using detail::cs_state;
  detail::constructor_parser p;
  p.input = detail::to_u32(input);
  auto tokens = detail::tokenize(p.input, detail::tokenize_policy::lenient);
  if (!tokens) return unexpected(tokens.error());
  p.tokens = std::move(*tokens);
  // Each round handles one token: first the end of input, then brace groups, then the delimiters
  // that matter in the current state. A token that is no delimiter just extends the current
  // component.
  while (p.token_index < p.tokens.size()) {
    p.token_increment = 1;
    if (p.tokens[p.token_index].type == detail::token_type::end) {
      if (p.st == cs_state::init) {
        // The input ended without a protocol suffix, so the string is relative. The scan restarts
        // at the first token, which decides whether it is a hash, a search or a pathname.
        p.rewind();
        if (p.is_hash_prefix()) {
          p.change_state(cs_state::hash, 1);
        } else if (p.is_search_prefix()) {
          p.change_state(cs_state::search, 1);
        } else {
          p.change_state(cs_state::pathname, 0);
        }
        p.token_index += p.token_increment;
        continue;
      }
      if (p.st == cs_state::authority) {
        p.rewind_and_set_state(cs_state::hostname);
        p.token_index += p.token_increment;
        continue;
      }
      p.change_state(cs_state::done, 0);
      break;
    }
    // Inside braces no delimiter is recognised, so the "/" in "{/a}" does not split the string.
    // Depth is counted because braces may nest.
    if (p.is_group_open()) {
      ++p.group_depth;
      p.token_index += p.token_increment;
      continue;
    }
    if (p.group_depth > 0) {
      if (p.is_group_close()) {
        // The closing token does not skip the rest of the round but goes on to the switch below.
        --p.group_depth;
      } else {
        p.token_index += p.token_increment;
        continue;
      }
    }
    switch (p.st) {
      case cs_state::init:
        // The first ":" shows that there is a protocol. The scan goes back to the start and
        // reaches the same ":" again in the protocol state, where the text before it is compiled
        // and stored.
        if (p.is_protocol_suffix()) p.rewind_and_set_state(cs_state::protocol);
        break;
      case cs_state::protocol:
        if (p.is_protocol_suffix()) {
          if (auto r = p.compute_protocol_matches_special(); !r) return unexpected(r.error());
          cs_state next = cs_state::pathname;
          std::size_t skip = 1;
          if (p.next_is_authority_slashes()) {
            next = cs_state::authority;
            skip = 3;
          } else if (p.protocol_matches_special) {
            next = cs_state::authority;
          }
          p.change_state(next, skip);
        }
        break;
      case cs_state::authority:
        // An "@" before any "/", "?" or "#" means that the authority begins with credentials, so
        // it is read again from the username. If one of the other delimiters comes first, there
        // are none and it is read again as a hostname.
        if (p.is_identity_terminator()) {
          p.rewind_and_set_state(cs_state::username);
        } else if (p.is_pathname_start() || p.is_search_prefix() || p.is_hash_prefix()) {
          p.rewind_and_set_state(cs_state::hostname);
        }
        break;
      case cs_state::username:
        if (p.is_password_prefix()) {
          p.change_state(cs_state::password, 1);
        } else if (p.is_identity_terminator()) {
          p.change_state(cs_state::hostname, 1);
        }
        break;
      case cs_state::password:
        if (p.is_identity_terminator()) p.change_state(cs_state::hostname, 1);
        break;
      case cs_state::hostname:
        if (p.is_ipv6_open()) {
          // While a bracket is open, a ":" belongs to the IPv6 address. In "[::1]:8080" the depth
          // is back to 0 at the last ":", which then starts the port.
          ++p.ipv6_bracket_depth;
        } else if (p.is_ipv6_close()) {
          --p.ipv6_bracket_depth;
        } else if (p.is_port_prefix() && p.ipv6_bracket_depth == 0) {
          p.change_state(cs_state::port, 1);
        } else if (p.is_pathname_start()) {
          // The "/" is part of the pathname, so it is not skipped, unlike the ":", "?" and "#"
          // that separate components without belonging to them.
          p.change_state(cs_state::pathname, 0);
        } else if (p.is_search_prefix()) {
          p.change_state(cs_state::search, 1);
        } else if (p.is_hash_prefix()) {
          p.change_state(cs_state::hash, 1);
        }
        break;
      case cs_state::port:
        if (p.is_pathname_start()) {
          p.change_state(cs_state::pathname, 0);
        } else if (p.is_search_prefix()) {
          p.change_state(cs_state::search, 1);
        } else if (p.is_hash_prefix()) {
          p.change_state(cs_state::hash, 1);
        }
        break;
      case cs_state::pathname:
        if (p.is_search_prefix()) {
          p.change_state(cs_state::search, 1);
        } else if (p.is_hash_prefix()) {
          p.change_state(cs_state::hash, 1);
        }
        break;
      case cs_state::search:
        // A further "?" is ordinary text here, so a "#" is the one delimiter left. Nothing ends
        // the hash except the end of the input.
        if (p.is_hash_prefix()) p.change_state(cs_state::hash, 1);
        break;
      case cs_state::hash:
      case cs_state::done:
        break;
    }
    p.token_index += p.token_increment;
  }
  if (p.result_init.hostname && !p.result_init.port) p.result_init.port = "";
  if (!base_url && !p.result_init.protocol) return fail("a relative URL pattern needs a base URL");
  // The base is just recorded here. process_init parses it and fills in the parts that the string
  // left out.
  if (base_url) p.result_init.base_url = std::string(*base_url);
  return std::move(p.result_init);
}

// --- components and patterns ----------------------------------------------------------

// A default-constructed pattern has no compiled components and matches nothing.
const std::string& component::pattern_string() const {
  static const std::string none;
  return impl_ ? impl_->pattern_string : none;
}
bool component::has_regexp_groups() const { return impl_ && impl_->has_regexp_groups; }
bool component::test(std::string_view value) const { return impl_ && impl_->test(value); }
std::optional<component_result> component::exec(std::string_view value) const {
  if (!impl_) return std::nullopt;
  return impl_->exec(value);
}

namespace {

// The bracket may be written plainly, escaped or as the first character of a group. Such hostnames
// need the character-wise canonicaliser, because pieces of an address do not parse as hosts.
bool is_ipv6_hostname_pattern(std::string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

}  // namespace

// Completes the init, then compiles the eight components in order. The protocol has to come first
// because the pathname's options and canonicaliser depend on it. After the first failure r holds
// the error, the remaining steps are skipped and the partly built pattern is discarded.
result<pattern> pattern::compile(const init& i, bool ignore_case) {
  using namespace detail;
  auto processed = process_init(i, init_type::pattern, std::nullopt);
  if (!processed) return unexpected(processed.error());
  init& p = *processed;
  for (auto* f : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname, &p.search, &p.hash}) {
    // A component that was not given matches anything. An empty string is different: it was given
    // and matches just the empty value.
    if (!*f) *f = "*";
  }
  // URLs report their scheme's default port as an empty string, so protocol "https" with port
  // "443" is stored with port "" to match them. This works on the protocol's text, so a pattern
  // such as "http{s}?" keeps its port as written.
  if (url::is_special_scheme(*p.protocol)) {
    auto port = url::default_port(*p.protocol);
    if (port && *p.port == std::to_string(*port)) p.port = "";
  }
  pattern out;
  auto set = [&out](component_index index, result<std::shared_ptr<const compiled_component>> c) -> result<void> {
    if (!c) return unexpected(c.error());
    out.components_[index].impl_ = std::move(*c);
    return {};
  };
  options compile_options = default_options();
  // Case can be ignored in the pathname, search and hash. The components before them are compiled
  // with options that do not carry the flag.
  compile_options.ignore_case = ignore_case;
  result<void> r =
      set(component_index::protocol, compile_component(*p.protocol, canonicalize_protocol, default_options()));
  if (r) r = set(component_index::username, compile_component(*p.username, canonicalize_username, default_options()));
  if (r) r = set(component_index::password, compile_component(*p.password, canonicalize_password, default_options()));
  if (r) {
    if (is_ipv6_hostname_pattern(*p.hostname)) {
      r = set(component_index::hostname,
              compile_component(*p.hostname, canonicalize_ipv6_hostname, hostname_options()));
    } else {
      // The lambda hides the optional protocol parameter, as a default argument is not part of a
      // function's type and the callback takes one argument. The port below needs the same.
      r = set(component_index::hostname,
              compile_component(
                  *p.hostname, [](std::string_view v) { return canonicalize_hostname(v); }, hostname_options()));
    }
  }
  if (r) {
    r = set(component_index::port,
            compile_component(
                *p.port, [](std::string_view v) { return canonicalize_port(v); }, default_options()));
  }
  if (r) {
    // The pointer can be dereferenced because r still holds success, which means that the protocol
    // component was stored. If it can match a special scheme, the path is split at slashes,
    // otherwise it is one opaque text.
    if (protocol_matches_special_scheme(*out.components_[component_index::protocol].impl_)) {
      options path_options = pathname_options();
      path_options.ignore_case = ignore_case;
      r = set(component_index::pathname, compile_component(*p.pathname, canonicalize_pathname, path_options));
    } else {
      r = set(component_index::pathname, compile_component(*p.pathname, canonicalize_opaque_pathname, compile_options));
    }
  }
  if (r) r = set(component_index::search, compile_component(*p.search, canonicalize_search, compile_options));
  if (r) r = set(component_index::hash, compile_component(*p.hash, canonicalize_hash, compile_options));
  if (!r) return unexpected(r.error());
  return out;
}

result<pattern> pattern::create(std::string_view input, std::optional<std::string_view> base_url, bool ignore_case) {
  auto i = parse_constructor_string(input, base_url);
  if (!i) return unexpected(i.error());
  return compile(*i, ignore_case);
}

bool pattern::has_regexp_groups() const {
  for (const auto& c : components_) {
    if (c.has_regexp_groups()) return true;
  }
  return false;
}

namespace {
// The order must be that of component_index, because test_values and exec_values pair entry i with
// component i.
std::array<std::string_view, 8> values_of(const url::url& u) {
  const auto c = u.components();
  return {c.scheme, c.username, c.password, c.hostname, c.port, c.pathname, c.query, c.fragment};
}
// The views point into the given init, so it must outlive their use. Unset fields read as empty.
std::array<std::string_view, 8> values_of(const init& i) {
  auto v = [](const std::optional<std::string>& s) { return s ? std::string_view(*s) : std::string_view(); };
  return {v(i.protocol), v(i.username), v(i.password), v(i.hostname), v(i.port), v(i.pathname), v(i.search), v(i.hash)};
}
// A base or an input that does not parse gives no value, which the string overloads of test and
// exec treat as a failed match and not as an error.
std::optional<url::url> parse_input(std::string_view input, std::optional<std::string_view> base) {
  std::optional<url::url> base_url;
  if (base) {
    auto b = url::parse(*base);
    if (!b) return std::nullopt;
    base_url = std::move(*b);
  }
  auto u = url::parse(input, base_url ? &*base_url : nullptr);
  if (!u) return std::nullopt;
  return std::move(*u);
}
// Has three outcomes: an error when a separate base is passed, since an init carries its own; an
// empty optional when the input cannot be a valid URL, which callers report as no match; and
// otherwise the canonical values.
result<std::optional<init>> process_input(const init& input, std::optional<std::string_view> base) {
  if (base) return fail("a URLPatternInit input cannot take a separate base URL");
  // All eight components default to empty and not to unset, so a part the input leaves out is
  // matched as an empty value.
  init empty{"", "", "", "", "", "", "", "", std::nullopt};
  auto processed = detail::process_init(input, detail::init_type::url, empty);
  if (!processed) return std::optional<init>();
  return std::optional<init>(std::move(*processed));
}
}  // namespace

bool pattern::test_values(const std::array<std::string_view, 8>& values) const {
  for (std::size_t i = 0; i < 8; ++i) {
    if (!components_[i].test(values[i])) return false;
  }
  return true;
}

// All eight components must match, and one failure drops the groups collected so far. This runs
// the expressions even where test would not, so test is the cheaper call when captures are not
// needed.
std::optional<match_result> pattern::exec_values(const std::array<std::string_view, 8>& values) const {
  match_result out;
  for (std::size_t i = 0; i < 8; ++i) {
    auto r = components_[i].exec(values[i]);
    if (!r) return std::nullopt;
    out.components[i] = std::move(*r);
  }
  return out;
}

bool pattern::test(const url::url& u) const { return test_values(values_of(u)); }

bool pattern::test(std::string_view input, std::optional<std::string_view> base) const {
  auto u = parse_input(input, base);
  return u && test(*u);
}

result<bool> pattern::test(const init& input, std::optional<std::string_view> base) const {
  auto processed = process_input(input, base);
  if (!processed) return unexpected(processed.error());
  return processed->has_value() && test_values(values_of(**processed));
}

std::optional<match_result> pattern::exec(const url::url& u) const { return exec_values(values_of(u)); }

std::optional<match_result> pattern::exec(std::string_view input, std::optional<std::string_view> base) const {
  auto u = parse_input(input, base);
  if (!u) return std::nullopt;
  return exec(*u);
}

result<std::optional<match_result>> pattern::exec(const init& input, std::optional<std::string_view> base) const {
  auto processed = process_input(input, base);
  if (!processed) return unexpected(processed.error());
  if (!processed->has_value()) return std::optional<match_result>();
  return exec_values(values_of(**processed));
}

namespace {

// Reduces a comparison to -1, 0 or 1, since std::string::compare promises just the sign of its
// result.
int sign(int v) { return (v > 0) - (v < 0); }

// Less specific sorts lower: full wildcard, regexp, segment wildcard, fixed text; and
// zero-or-more, optional, one-or-more, none.
int compare_part(const detail::part& l, const detail::part& r) {
  using detail::part_modifier;
  using detail::part_type;
  auto type_rank = [](part_type t) {
    switch (t) {
      case part_type::full_wildcard:
        return 0;
      case part_type::regexp:
        return 1;
      case part_type::segment_wildcard:
        return 2;
      case part_type::fixed_text:
        break;
    }
    return 3;
  };
  auto modifier_rank = [](part_modifier m) {
    switch (m) {
      case part_modifier::zero_or_more:
        return 0;
      case part_modifier::optional:
        return 1;
      case part_modifier::one_or_more:
        return 2;
      case part_modifier::none:
        break;
    }
    return 3;
  };
  // The type decides first, then the modifier, and the texts merely break ties. Fixed text has
  // rank 3 and a segment wildcard 2, so fixed "/a" against a segment wildcard gives 1 whatever
  // their texts are.
  if (type_rank(l.type) != type_rank(r.type)) return type_rank(l.type) < type_rank(r.type) ? -1 : 1;
  if (modifier_rank(l.modifier) != modifier_rank(r.modifier)) {
    return modifier_rank(l.modifier) < modifier_rank(r.modifier) ? -1 : 1;
  }
  if (int c = sign(l.prefix.compare(r.prefix))) return c;
  if (int c = sign(l.value.compare(r.value))) return c;
  return sign(l.suffix.compare(r.suffix));
}

}  // namespace

// A negative result means that the left component is less specific, and 0 that their parts are
// equal. The first differing part decides. A default-constructed pattern takes part as an empty
// list.
int compare_component(component_index which, const pattern& left, const pattern& right) {
  static const std::vector<detail::part> none;
  const auto& l = left.components_[which].impl_ ? left.components_[which].impl_->parts : none;
  const auto& r = right.components_[which].impl_ ? right.components_[which].impl_->parts : none;
  std::size_t i = 0;
  for (; i < l.size() && i < r.size(); ++i) {
    if (int c = compare_part(l[i], r[i])) return c;
  }
  // A shorter list compares its end as empty fixed text, so "/foo/" ranks above "/foo/:bar".
  const detail::part empty{};
  // If the left list is fixed "/foo" and the right one has a full wildcard after it, the empty
  // fixed text (rank 3) meets the wildcard (rank 0). The result is 1, so the exact path ranks as
  // more specific.
  if (i < r.size()) return compare_part(empty, r[i]);
  if (i < l.size()) return compare_part(l[i], empty);
  return 0;
}

}  // namespace korvandel::url_pattern
