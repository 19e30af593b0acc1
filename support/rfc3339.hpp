#pragma once
// RFC 3339 date-times with offset (section 5.6 "date-time"), parsed strictly.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/expected.hpp"

namespace korvandel::rfc3339 {

struct date_time {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;  // 60 only for a leap second
  std::uint32_t nanosecond = 0;
  int offset_minutes = 0;  // east of UTC; "Z" is 0
  bool utc = false;        // written with "Z"

  // RFC 3339 text: fractions without trailing zeros, "Z" for UTC.
  [[nodiscard]] std::string to_string() const;
  friend bool operator==(const date_time&, const date_time&) = default;
};

result<date_time> parse(std::string_view text);

}  // namespace korvandel::rfc3339
