/*
 * Checks event names by decoding the UTF-8 text one code point at a time with ICU, and offers the
 * check as an argument converter.
 */
#include "bridge/events/event_name.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "bridge/args/arguments.hpp"

namespace korvandel::bridge::events {

namespace {

bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(c)) {
    // Numbers that are not digits count as well: the fraction U+00BD passes.
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  // ICU indexes with signed 32-bit values. A size of 4294967301 would narrow to 5 and only a
  // prefix would be checked, so such names are refused.
  if (name.size() != static_cast<std::size_t>(length)) return false;
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(text, i, length, c);
    // U8_NEXT yields a negative value for an ill-formed sequence.
    if (c < 0) return false;
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!is_alphanumeric(c)) return false;
  }
  return true;
}

result<std::string> to_event_name(const nlohmann::json& value) {
  auto name = args::to_string(value);
  if (!name) return name;
  if (!is_valid_event_name(*name)) return fail(std::string(invalid_event_name_text));
  return name;
}

}  // namespace korvandel::bridge::events
