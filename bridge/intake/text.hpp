#pragma once
// Small text helpers of the intake.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvandel::bridge {

// Percent-decodes (malformed escapes stay as they are) and replaces invalid UTF-8 by U+FFFD.
std::string percent_decode_lossy(std::string_view text);
// Every byte is a tab or visible ASCII (0x20 to 0x7E).
bool is_plain_header_value(std::string_view value);
// An unsigned 32-bit decimal: one optional "+", then at least one digit.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

}  // namespace korvandel::bridge
