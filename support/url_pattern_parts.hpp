#pragma once
// The pieces of a URL pattern between the pattern string and its matcher: tokens, parts,
// and the regular expression and pattern string generated from the parts.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::url_pattern::detail {

enum class token_type {
  open,
  close,
  regexp,
  name,
  character,
  escaped_character,
  other_modifier,
  asterisk,
  end,
  invalid_character
};
enum class tokenize_policy { strict, lenient };

struct token {
  token_type type;
  std::size_t index;  // in code points
  std::string value;  // UTF-8
};

result<std::vector<token>> tokenize(std::u32string_view input, tokenize_policy policy);

enum class part_type { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class part_modifier { none, optional, zero_or_more, one_or_more };

struct part {
  part_type type = part_type::fixed_text;
  std::string value;
  part_modifier modifier = part_modifier::none;
  std::string name, prefix, suffix;
};

struct options {
  std::string delimiter;  // one code point or empty
  std::string prefix;     // one code point or empty
  bool ignore_case = false;
};

inline options default_options() { return {}; }
inline options hostname_options() { return {".", "", false}; }
inline options pathname_options() { return {"/", "/", false}; }

using encoding_callback = std::function<result<std::string>(std::string_view)>;

result<std::vector<part>> parse_pattern_string(std::string_view input, const options& opts,
                                               const encoding_callback& encode);

struct generated_regexp {
  std::string source;  // ECMAScript syntax
  std::vector<std::string> names;
};
generated_regexp generate_regexp(const std::vector<part>& parts, const options& opts);
std::string generate_pattern_string(const std::vector<part>& parts, const options& opts);

std::string escape_pattern_string(std::string_view s);
std::string escape_regexp_string(std::string_view s);
bool is_valid_name_code_point(char32_t c, bool first);

std::u32string to_u32(std::string_view utf8);
std::string to_utf8(std::u32string_view s);

}  // namespace korvandel::url_pattern::detail
