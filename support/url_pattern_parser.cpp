// The URL pattern tokenizer and pattern-string parser, and what is generated from the
// parts: the regular expression and the canonical pattern string.
#include <unicode/uchar.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/url_pattern_parts.hpp"
#include "support/url_utf8.hpp"

namespace korvandel::url_pattern::detail {

// Patterns are tokenized as code points rather than bytes, so token positions and lengths count
// code points. Token values are turned back into UTF-8 when they are stored.
std::u32string to_u32(std::string_view utf8) { return url::detail::decode_utf8(utf8); }
std::string to_utf8(std::u32string_view s) { return url::detail::encode_utf8(s); }

// Decides which characters a ":name" may hold. The first character follows the stricter start
// rule, so a digit may appear later in a name but never begin it; the numeric names given to
// unnamed groups rely on that.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$' || c == '_') return true;
  if (first) return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
  // The zero-width non-joiner and joiner are accepted inside a name, though not as its first
  // character.
  return c == 0x200c || c == 0x200d || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

// --- tokenizer ------------------------------------------------------------------------

namespace {

// Cursor state for tokenize(). `index` is where the token being read starts and moves only when a
// token is added; `next_index` is the read position, which may run ahead of it during lookahead.
struct tokenizer {
  std::u32string_view input;
  tokenize_policy policy;
  std::vector<token> tokens;
  std::size_t index = 0, next_index = 0;
  char32_t code_point = 0;

  // Reads without a bounds check, so callers must make sure that next_index is below the input
  // size first.
  void get_next_code_point() { code_point = input[next_index++]; }
  void seek_and_get_next_code_point(std::size_t i) {
    next_index = i;
    get_next_code_point();
  }
  // The token records the old `index` as its position before `index` moves on. The value range is
  // passed separately because it can leave out syntax such as the colon of a name or the
  // parentheses of a regexp.
  void add_token(token_type type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    tokens.push_back({type, index, to_utf8(input.substr(value_position, value_length))});
    index = next_position;
  }
  void add_token_default_length(token_type type, std::size_t next_position, std::size_t value_position) {
    add_token(type, next_position, value_position, next_position - value_position);
  }
  void add_token_default(token_type type) { add_token_default_length(type, next_index, index); }
  // Under the strict policy this fails the whole parse. Otherwise it adds an invalid_character
  // token and moves `index` to next_position, so after a successful return the caller must go back
  // to the main loop rather than add another token.
  result<void> tokenizing_error(std::size_t next_position, std::size_t value_position) {
    if (policy == tokenize_policy::strict) return fail("invalid pattern");
    add_token_default_length(token_type::invalid_character, next_position, value_position);
    return {};
  }
};

bool is_ascii(char32_t c) { return c < 0x80; }

}  // namespace

// Splits the pattern left to right, each pass of the loop adding one token and so advancing
// `index`. The list ends with an empty `end` token, which lets the parser look at the current
// token without checking for the end of the list.
result<std::vector<token>> tokenize(std::u32string_view input, tokenize_policy policy) {
  tokenizer t{input, policy, {}};
  const std::size_t n = input.size();
  while (t.index < n) {
    t.seek_and_get_next_code_point(t.index);
    const char32_t c = t.code_point;
    if (c == '*') {
      t.add_token_default(token_type::asterisk);
      continue;
    }
    if (c == '+' || c == '?') {
      t.add_token_default(token_type::other_modifier);
      continue;
    }
    if (c == '\\') {
      // A backslash in last position has nothing to escape, and reading on would pass the end of
      // the input.
      if (t.index == n - 1) {
        if (auto r = t.tokenizing_error(t.next_index, t.index); !r) return unexpected(r.error());
        continue;
      }
      std::size_t escaped_index = t.next_index;
      t.get_next_code_point();
      // The value is only the escaped character, while the token's position is that of the
      // backslash.
      t.add_token_default_length(token_type::escaped_character, t.next_index, escaped_index);
      continue;
    }
    if (c == '{') {
      t.add_token_default(token_type::open);
      continue;
    }
    if (c == '}') {
      t.add_token_default(token_type::close);
      continue;
    }
    if (c == ':') {
      std::size_t name_position = t.next_index;
      const std::size_t name_start = name_position;
      while (name_position < n) {
        t.seek_and_get_next_code_point(name_position);
        // The character that ends the name has already been read, so next_index is one too far
        // here. name_position still marks the end of the name and is what the token uses.
        if (!is_valid_name_code_point(t.code_point, name_position == name_start)) break;
        name_position = t.next_index;
      }
      // No valid name character follows the colon, as in ":8080" or "://".
      if (name_position <= name_start) {
        if (auto r = t.tokenizing_error(name_start, t.index); !r) return unexpected(r.error());
        continue;
      }
      t.add_token_default_length(token_type::name, name_position, name_start);
      continue;
    }
    if (c == '(') {
      // Counts open parentheses so that the group ends at its own ")" and not at that of a nested
      // group, as in "(a(?:b)c)".
      std::size_t depth = 1;
      std::size_t regexp_position = t.next_index;
      const std::size_t regexp_start = regexp_position;
      bool error = false;
      while (regexp_position < n) {
        t.seek_and_get_next_code_point(regexp_position);
        // A leading "?" is refused because generate_regexp puts the text straight after its own
        // "(", where "?" would change what that group means.
        if (!is_ascii(t.code_point) || (regexp_position == regexp_start && t.code_point == '?')) {
          if (auto r = t.tokenizing_error(regexp_start, t.index); !r) return unexpected(r.error());
          error = true;
          break;
        }
        if (t.code_point == '\\') {
          if (regexp_position == n - 1) {
            if (auto r = t.tokenizing_error(regexp_start, t.index); !r) return unexpected(r.error());
            error = true;
            break;
          }
          // The escaped character is stepped over here, so "\)" and "\(" do not change the depth.
          t.get_next_code_point();
          if (!is_ascii(t.code_point)) {
            if (auto r = t.tokenizing_error(regexp_start, t.index); !r) return unexpected(r.error());
            error = true;
            break;
          }
          regexp_position = t.next_index;
          continue;
        }
        if (t.code_point == ')') {
          --depth;
          if (depth == 0) {
            regexp_position = t.next_index;
            break;
          }
        } else if (t.code_point == '(') {
          ++depth;
          if (regexp_position == n - 1) {
            if (auto r = t.tokenizing_error(regexp_start, t.index); !r) return unexpected(r.error());
            error = true;
            break;
          }
          // Peeks at the character after a nested "(", which must be "?". A plain "(" would
          // capture and shift the later groups against the names that generate_regexp lists.
          // next_index is then put back so that the "?" is scanned normally.
          std::size_t temporary_position = t.next_index;
          t.get_next_code_point();
          if (t.code_point != '?') {
            if (auto r = t.tokenizing_error(regexp_start, t.index); !r) return unexpected(r.error());
            error = true;
            break;
          }
          t.next_index = temporary_position;
        }
        regexp_position = t.next_index;
      }
      // The error token has already been added and `index` now sits just after the "(", so the
      // text of the group is tokenized again as ordinary pattern text.
      if (error) continue;
      if (depth != 0) {
        if (auto r = t.tokenizing_error(regexp_start, t.index); !r) return unexpected(r.error());
        continue;
      }
      // regexp_position is one past the closing parenthesis. For "(abc)" at 0, regexp_start is 1
      // and regexp_position is 5, giving length 3.
      std::size_t regexp_length = regexp_position - regexp_start - 1;
      if (regexp_length == 0) {
        if (auto r = t.tokenizing_error(regexp_start, t.index); !r) return unexpected(r.error());
        continue;
      }
      t.add_token(token_type::regexp, regexp_position, regexp_start, regexp_length);
      continue;
    }
    t.add_token_default(token_type::character);
  }
  t.add_token(token_type::end, t.index, t.index, 0);
  return std::move(t.tokens);
}

// --- pattern parser -------------------------------------------------------------------

std::string escape_pattern_string(std::string_view s) {
  std::string out;
  for (char c : s) {
    // Comparing bytes works on UTF-8 because these characters are all ASCII and never occur inside
    // a multi-byte sequence.
    if (c == '+' || c == '*' || c == '?' || c == ':' || c == '{' || c == '}' || c == '(' || c == ')' || c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

std::string escape_regexp_string(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '.':
      case '+':
      case '*':
      case '?':
      case '^':
      case '$':
      case '{':
      case '}':
      case '(':
      case ')':
      case '[':
      case ']':
      case '|':
      case '/':
      case '\\':
        out += '\\';
        break;
      default:
        break;
    }
    out += c;
  }
  return out;
}

namespace {

// Matches, lazily, one or more characters other than the delimiter: "/" gives "[^\/]+?". The
// parser compares group text with this exact string, so both sides must build it here.
std::string segment_wildcard_regexp(const options& opts) { return "[^" + escape_regexp_string(opts.delimiter) + "]+?"; }
constexpr std::string_view full_wildcard_regexp = ".*";

// Turns tokens into parts. Literal text gathers in pending_fixed_value until a matching group, a
// modified group or the end flushes it. Token pointers handed out by the consume methods point
// into `tokens`, which must not change during the parse, and `encode` is a reference that must
// outlive the parser.
struct pattern_parser {
  std::vector<token> tokens;
  const encoding_callback& encode;
  std::string segment_wildcard;
  std::vector<part> parts;
  std::string pending_fixed_value;
  std::size_t index = 0;
  std::size_t next_numeric_name = 0;

  const token* try_consume(token_type type) {
    if (tokens[index].type != type) return nullptr;
    return &tokens[index++];
  }
  // After a name, an asterisk is left alone for try_consume_modifier: ":id*" is a repeated name,
  // while a bare "*" is a wildcard.
  const token* try_consume_regexp_or_wildcard(const token* name) {
    const token* t = try_consume(token_type::regexp);
    if (!name && !t) t = try_consume(token_type::asterisk);
    return t;
  }
  const token* try_consume_modifier() {
    if (const token* t = try_consume(token_type::other_modifier)) return t;
    return try_consume(token_type::asterisk);
  }
  std::string consume_text() {
    std::string out;
    while (true) {
      const token* t = try_consume(token_type::character);
      if (!t) t = try_consume(token_type::escaped_character);
      if (!t) break;
      out += t->value;
    }
    return out;
  }
  // Encodes the gathered text as one piece, so the callback sees a whole literal run rather than
  // single characters. It must run before a later part is pushed, or the parts would be out of
  // order.
  result<void> maybe_add_part_from_pending() {
    if (pending_fixed_value.empty()) return {};
    auto encoded = encode(pending_fixed_value);
    if (!encoded) return unexpected(encoded.error());
    pending_fixed_value.clear();
    parts.push_back({part_type::fixed_text, std::move(*encoded), part_modifier::none, {}, {}, {}});
    return {};
  }
  result<void> add_part(std::string prefix, const token* name_token, const token* regexp_or_wildcard,
                        std::string suffix, const token* modifier_token) {
    part_modifier modifier = part_modifier::none;
    if (modifier_token) {
      if (modifier_token->value == "?") modifier = part_modifier::optional;
      if (modifier_token->value == "*") modifier = part_modifier::zero_or_more;
      if (modifier_token->value == "+") modifier = part_modifier::one_or_more;
    }
    // Braces without a group or modifier are plain text, so "a{b}c" ends up as the single fixed
    // part "abc".
    if (!name_token && !regexp_or_wildcard && modifier == part_modifier::none) {
      pending_fixed_value += prefix;
      return {};
    }
    if (auto r = maybe_add_part_from_pending(); !r) return r;
    if (!name_token && !regexp_or_wildcard) {
      // An empty group with a modifier, such as "{}?", matches nothing and adds no part.
      if (prefix.empty()) return {};
      auto encoded = encode(prefix);
      if (!encoded) return unexpected(encoded.error());
      parts.push_back({part_type::fixed_text, std::move(*encoded), modifier, {}, {}, {}});
      return {};
    }
    std::string regexp_value;
    if (!regexp_or_wildcard) {
      regexp_value = segment_wildcard;
    } else if (regexp_or_wildcard->type == token_type::asterisk) {
      regexp_value = full_wildcard_regexp;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    part_type type = part_type::regexp;
    // Groups spelled out as a regexp are reduced to the matching wildcard type, so "(.*)" and "*"
    // give the same kind of part. The value is cleared because generate_regexp rebuilds it from
    // the type.
    if (regexp_value == segment_wildcard) {
      type = part_type::segment_wildcard;
      regexp_value.clear();
    } else if (regexp_value == full_wildcard_regexp) {
      type = part_type::full_wildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else {
      name = std::to_string(next_numeric_name++);
    }
    // Fixed text parts have an empty name and cannot collide, since the new name is never empty.
    for (const auto& p : parts) {
      if (p.name == name) return fail("duplicate group name in pattern");
    }
    // Only the literal text around a group is encoded; the regexp text is kept as written.
    auto encoded_prefix = encode(prefix);
    if (!encoded_prefix) return unexpected(encoded_prefix.error());
    auto encoded_suffix = encode(suffix);
    if (!encoded_suffix) return unexpected(encoded_suffix.error());
    parts.push_back({type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                     std::move(*encoded_suffix)});
    return {};
  }
};

}  // namespace

// Each pass first tries an optional character followed by a name, regexp or wildcard, then literal
// text, then a brace group, and last the end token. The order matters, since a character may turn
// out to be the prefix of the group after it.
result<std::vector<part>> parse_pattern_string(std::string_view input, const options& opts,
                                               const encoding_callback& encode) {
  auto tokens = tokenize(to_u32(input), tokenize_policy::strict);
  if (!tokens) return unexpected(tokens.error());
  pattern_parser p{std::move(*tokens), encode, segment_wildcard_regexp(opts), {}, {}};
  while (p.index < p.tokens.size()) {
    const token* char_token = p.try_consume(token_type::character);
    const token* name_token = p.try_consume(token_type::name);
    const token* regexp_or_wildcard = p.try_consume_regexp_or_wildcard(name_token);
    if (name_token || regexp_or_wildcard) {
      std::string prefix;
      if (char_token) prefix = char_token->value;
      // Outside braces only the configured prefix attaches to a group. With prefix "/", "/:id"
      // keeps "/" as part of the group, whereas in "a:id" the "a" becomes fixed text. An escaped
      // "\/" is a different token and never becomes a prefix.
      if (!prefix.empty() && prefix != opts.prefix) {
        p.pending_fixed_value += prefix;
        prefix.clear();
      }
      if (auto r = p.maybe_add_part_from_pending(); !r) return unexpected(r.error());
      const token* modifier = p.try_consume_modifier();
      if (auto r = p.add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !r) return unexpected(r.error());
      continue;
    }
    const token* fixed = char_token;
    if (!fixed) fixed = p.try_consume(token_type::escaped_character);
    if (fixed) {
      p.pending_fixed_value += fixed->value;
      continue;
    }
    if (p.try_consume(token_type::open)) {
      // Inside braces all the leading text is the prefix, whatever its length. Text after the
      // group is the suffix; without a group, the first call has already taken all the text and
      // the suffix is empty.
      std::string prefix = p.consume_text();
      name_token = p.try_consume(token_type::name);
      regexp_or_wildcard = p.try_consume_regexp_or_wildcard(name_token);
      std::string suffix = p.consume_text();
      // Nested braces end up here too, because consume_text stops at the inner "{".
      if (!p.try_consume(token_type::close)) return fail("unclosed group in pattern");
      const token* modifier = p.try_consume_modifier();
      if (auto r = p.add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !r) {
        return unexpected(r.error());
      }
      continue;
    }
    if (auto r = p.maybe_add_part_from_pending(); !r) return unexpected(r.error());
    // Anything left that is not the end is misplaced syntax, such as a lone "}" or the "+" in
    // "a+".
    if (!p.try_consume(token_type::end)) return fail("unexpected token in pattern");
  }
  return std::move(p.parts);
}

// --- generation -----------------------------------------------------------------------

namespace {
const char* modifier_string(part_modifier m) {
  switch (m) {
    case part_modifier::zero_or_more:
      return "*";
    case part_modifier::optional:
      return "?";
    case part_modifier::one_or_more:
      return "+";
    case part_modifier::none:
      break;
  }
  return "";
}
bool starts_with_digit(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }
}  // namespace

// Builds an anchored expression in which each part that is not fixed text adds one name and one
// capturing group of its own, in the same order. Helper groups use "(?:" so that they do not
// disturb this pairing.
generated_regexp generate_regexp(const std::vector<part>& parts, const options& opts) {
  generated_regexp out;
  out.source = "^";
  const std::string segment = segment_wildcard_regexp(opts);
  for (const auto& p : parts) {
    if (p.type == part_type::fixed_text) {
      if (p.modifier == part_modifier::none) {
        out.source += escape_regexp_string(p.value);
      } else {
        out.source += "(?:" + escape_regexp_string(p.value) + ")" + modifier_string(p.modifier);
      }
      continue;
    }
    out.names.push_back(p.name);
    std::string value = p.value;
    if (p.type == part_type::segment_wildcard) value = segment;
    if (p.type == part_type::full_wildcard) value = full_wildcard_regexp;
    if (p.prefix.empty() && p.suffix.empty()) {
      if (p.modifier == part_modifier::none || p.modifier == part_modifier::optional) {
        out.source += "(" + value + ")" + modifier_string(p.modifier);
      } else {
        // The repetition goes inside the capture so that the group holds the whole run: "(a)+"
        // becomes "((?:a)+)", which captures "aa" from "aa" and not just the last "a".
        out.source += "((?:" + value + ")" + modifier_string(p.modifier) + ")";
      }
      continue;
    }
    const std::string prefix = escape_regexp_string(p.prefix), suffix = escape_regexp_string(p.suffix);
    if (p.modifier == part_modifier::none || p.modifier == part_modifier::optional) {
      out.source += "(?:" + prefix + "(" + value + ")" + suffix + ")" + modifier_string(p.modifier);
      continue;
    }
    // Suffix and prefix are repeated between the items but stay outside the capture at both ends.
    // With "/" as prefix and delimiter, "/:p+" becomes "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))",
    // and "/a/b" captures "a/b". For zero_or_more the whole group is then made optional.
    out.source += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" + suffix + ")";
    if (p.modifier == part_modifier::zero_or_more) out.source += "?";
  }
  out.source += "$";
  return out;
}

// Writes the parts back as pattern syntax, adding braces, escapes or a longer spelling where the
// plain form would be read differently. Neighbouring parts matter, so each part is looked at
// together with the previous and next one.
std::string generate_pattern_string(const std::vector<part>& parts, const options& opts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const part& p = parts[i];
    const part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (p.type == part_type::fixed_text) {
      if (p.modifier == part_modifier::none) {
        out += escape_pattern_string(p.value);
      } else {
        out += "{" + escape_pattern_string(p.value) + "}" + modifier_string(p.modifier);
      }
      continue;
    }
    // Numeric names are not written out, as parsing assigns them by position.
    const bool custom_name = !starts_with_digit(p.name);
    bool needs_grouping = !p.suffix.empty() || (!p.prefix.empty() && p.prefix != opts.prefix);
    if (!needs_grouping && custom_name && p.type == part_type::segment_wildcard && p.modifier == part_modifier::none &&
        next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == part_type::fixed_text) {
        auto first = to_u32(next->value);
        // Fixed text that could continue the name has to be kept apart: "{:id}x" without its
        // braces would read as the name "idx".
        if (!first.empty() && is_valid_name_code_point(first[0], false)) needs_grouping = true;
      } else {
        // An unnamed group right after a name would be taken as that name's regexp or modifier, as
        // in "{:a}(b)" against ":a(b)".
        if (starts_with_digit(next->name)) needs_grouping = true;
      }
    }
    // Fixed text ending in the prefix would lose it to this group. With prefix "/", "/{:id}" must
    // keep its braces, or the "/" would be read as the group's own prefix.
    if (!needs_grouping && p.prefix.empty() && previous && previous->type == part_type::fixed_text &&
        !previous->value.empty() && !opts.prefix.empty() && previous->value.ends_with(opts.prefix)) {
      needs_grouping = true;
    }
    if (needs_grouping) out += "{";
    out += escape_pattern_string(p.prefix);
    if (custom_name) out += ":" + p.name;
    if (p.type == part_type::regexp) {
      out += "(" + p.value + ")";
    } else if (p.type == part_type::segment_wildcard && !custom_name) {
      out += "(" + segment_wildcard_regexp(opts) + ")";
    } else if (p.type == part_type::full_wildcard) {
      // A bare "*" straight after an unmodified group would be read as its modifier, so "(x)(.*)"
      // keeps the long form. At the start, after fixed text or a modifier, or behind a brace or
      // prefix, "*" can only be a wildcard.
      if (!custom_name && (!previous || previous->type == part_type::fixed_text ||
                           previous->modifier != part_modifier::none || needs_grouping || !p.prefix.empty())) {
        out += "*";
      } else {
        out += "(" + std::string(full_wildcard_regexp) + ")";
      }
    }
    if (p.type == part_type::segment_wildcard && custom_name && !p.suffix.empty()) {
      auto first = to_u32(p.suffix);
      // The suffix would otherwise run into the name: suffix "x" after ":id" is written "{:id\x}".
      // escape_pattern_string does not escape name characters, so the backslash is not doubled.
      if (is_valid_name_code_point(first[0], false)) out += "\\";
    }
    out += escape_pattern_string(p.suffix);
    if (needs_grouping) out += "}";
    out += modifier_string(p.modifier);
  }
  return out;
}

}  // namespace korvandel::url_pattern::detail
