#pragma once
// Checks on the scripts the shell builds from page values and evaluates in the page. A value
// that escapes the string literal it is put in changes the script's shape; a line terminator
// left raw in a literal breaks the script.
#include <optional>
#include <string>
#include <string_view>

namespace korvandel::fuzz {

// The script with the content of every '...' and "..." literal removed and every run of
// digits and commas outside literals written as one "0", so that scripts made from one
// template with any values have one shape. None when a literal is not closed or holds a raw
// line feed, carriage return, U+2028 or U+2029.
[[nodiscard]] std::optional<std::string> script_shape(std::string_view script);

// The text of the single-quoted literal that starts right after the first `opening` (which
// ends with its opening quote), up to its unescaped closing quote; none when there is none.
[[nodiscard]] std::optional<std::string_view> single_quoted_after(std::string_view script, std::string_view opening);

// What a script engine reads from the text between single quotes, for the escapes the shell
// writes (\\, \', \n, \r, \u2028, \u2029); none for a raw quote or line terminator or any
// other escape.
[[nodiscard]] std::optional<std::string> read_single_quoted(std::string_view body);

}  // namespace korvandel::fuzz
