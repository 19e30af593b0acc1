/*
 * Turns a date-time text into checked fields and back. parse drives a small cursor over the text,
 * reads the fixed-width fields in order, tests their ranges and gives up at the first mismatch;
 * the offset comes after the optional fraction and must end the text. The fields hold the local
 * time as written, with the offset kept beside them and not applied. to_string rebuilds the text
 * from them.
 */
#include "support/rfc3339.hpp"

#include <cstdio>

namespace korvandel::rfc3339 {
namespace {

class reader {
 public:
  explicit reader(std::string_view s) : s_(s) {}

  // Reads exactly `count` digits or nothing: on failure neither the position nor `out` changes, as
  // both are set only after the whole group has passed.
  bool digits(std::size_t count, int& out) {
    if (pos_ + count > s_.size()) return false;
    int n = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = s_[pos_ + i];
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    pos_ += count;
    out = n;
    return true;
  }
  bool literal(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) return ++pos_, true;
    return false;
  }
  bool one_of(char a, char b) { return literal(a) || literal(b); }
  [[nodiscard]] bool at_end() const { return pos_ == s_.size(); }
  // The '\0' given at the end matches no digit or sign, so the tests in parse need no separate end
  // check.
  [[nodiscard]] char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void advance() { ++pos_; }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; parse checks the month before calling this.
int days_in_month(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

}  // namespace

result<date_time> parse(std::string_view text) {
  reader r(text);
  date_time t;
  const auto invalid = [](const char* what) { return fail(std::string("invalid ") + what + " in RFC 3339 date-time"); };

  if (!r.digits(4, t.year) || !r.literal('-') || !r.digits(2, t.month) || !r.literal('-') || !r.digits(2, t.day))
    return invalid("date");
  if (t.month < 1 || t.month > 12) return invalid("month");
  if (t.day < 1 || t.day > days_in_month(t.year, t.month)) return invalid("day");
  if (!r.one_of('T', 't')) return invalid("date-time separator");
  if (!r.digits(2, t.hour) || !r.literal(':') || !r.digits(2, t.minute) || !r.literal(':') || !r.digits(2, t.second))
    return invalid("time");
  if (t.hour > 23) return invalid("hour");
  if (t.minute > 59) return invalid("minute");
  if (t.second > 60) return invalid("second");

  if (r.literal('.')) {
    int count = 0;
    while (r.peek() >= '0' && r.peek() <= '9') {
      // Digits past nanoseconds are accepted and dropped.
      if (count < 9) t.nanosecond = t.nanosecond * 10 + static_cast<std::uint32_t>(r.peek() - '0');
      ++count;
      r.advance();
    }
    if (count == 0) return invalid("fraction");
    // Scales a short fraction to nanoseconds: `.25` reads as 25 and is multiplied by ten seven
    // times, giving 250000000.
    for (int i = count; i < 9; ++i) t.nanosecond *= 10;
  }

  if (r.one_of('Z', 'z')) {
    t.utc = true;
  } else {
    const char sign = r.peek();
    if (sign != '+' && sign != '-') return invalid("offset");
    r.advance();
    int oh = 0, om = 0;
    if (!r.digits(2, oh) || !r.literal(':') || !r.digits(2, om) || oh > 23 || om > 59) return invalid("offset");
    t.offset_minutes = (sign == '-' ? -1 : 1) * (oh * 60 + om);
  }
  if (!r.at_end()) return fail("trailing input after RFC 3339 date-time");
  // A leap second can only be the last second of a UTC day.
  if (t.second == 60) {
    // Local time less the offset is UTC, and the double remainder keeps it within 0 to 1439:
    // 08:59:60+09:00 gives 539 - 540 = -1, which wraps to 1439, or 23:59.
    const int utc_minutes = ((t.hour * 60 + t.minute - t.offset_minutes) % 1440 + 1440) % 1440;
    if (utc_minutes != 23 * 60 + 59) return invalid("leap second");
  }
  return t;
}

std::string date_time::to_string() const {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day, hour, minute, second);
  std::string out(buf, static_cast<std::size_t>(n));
  if (nanosecond != 0) {
    std::snprintf(buf, sizeof buf, ".%09u", nanosecond);
    std::string frac(buf);
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (utc) {
    out += 'Z';
  } else {
    const int m = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset_minutes < 0 ? '-' : '+', m / 60, m % 60);
    out += buf;
  }
  return out;
}

}  // namespace korvandel::rfc3339
