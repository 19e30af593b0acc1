/*
 * Parses version text into three numbers and two identifier lists, writes it back and orders it.
 * parse first cuts off the build metadata and then the pre-release, so that only the dotted
 * numbers remain, and hands the pieces to parse_number and parse_identifiers, whose first failure
 * ends the parse. Identifiers stay text, so numeric ones may be longer than an integer type could
 * hold. Both orderings share compare_lists: compare_precedence stops after the pre-release lists,
 * and operator<=> goes on to the build lists only on a tie.
 */
#include "support/semver.hpp"

#include <algorithm>
#include <limits>

namespace korvandel::semver {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::string quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '`';
  out += s;
  out += '`';
  return out;
}

result<std::uint64_t> parse_number(std::string_view part, std::string_view what) {
  if (part.empty()) return fail("empty string, expected a semver version");
  if (!all_digits(part)) return fail("invalid character in " + std::string(what) + " version number " + quoted(part));
  if (part.size() > 1 && part[0] == '0')
    return fail("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t n = 0;
  for (char c : part) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since n * 10 + digit could wrap. With n at 1844674407370955161 a
    // digit of 5 just fits, giving the 64-bit maximum, and a 6 is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return fail("value of " + std::string(what) + " version number exceeds u64::MAX");
    n = n * 10 + digit;
  }
  return n;
}

result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release) {
  std::vector<std::string> out;
  const std::string_view what = pre_release ? "pre-release" : "build metadata";
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // An empty text yields one empty segment, so `1.0.0-` and `1.0.0+` fail here, as does a
    // doubled dot.
    if (id.empty()) return fail("empty identifier segment in " + std::string(what));
    if (!std::all_of(id.begin(), id.end(), is_ident_char))
      return fail("unexpected character in " + std::string(what) + " identifier " + quoted(id));
    // Only an all-digit pre-release identifier is held to this: `-01` fails, while `-0a` and `+01`
    // pass.
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id))
      return fail("invalid leading zero in pre-release identifier");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric identifiers of arbitrary length compared by value without converting.
std::strong_ordering compare_digits(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const auto first = s.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
  };
  // With leading zeros gone the longer number is the larger, and numbers of equal length order as
  // text: 10 beats 9 by length, 12 beats 11 by character. Zero strips to empty text and so ranks
  // below the others.
  const std::string_view x = strip(a), y = strip(b);
  if (x.size() != y.size()) return x.size() <=> y.size();
  const int c = x.compare(y);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Compares by byte value, so case matters and capitals sort first: `Beta` is below `alpha`.
std::strong_ordering compare_text(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Identifier lists compared left to right, numeric below alphanumeric, shorter lower.
// For build metadata, numeric identifiers of equal value order by length (fewer
// leading zeros lower).
std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                   bool leading_zero_tie_break) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool an = all_digits(a[i]), bn = all_digits(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (an && bn) {
      c = compare_digits(a[i], b[i]);
      // Gives `1` and `01` in build metadata a fixed order, the shorter first. Without this step
      // versions that differ only there would compare equal, and operator== would follow.
      if (c == 0 && leading_zero_tie_break) c = a[i].size() <=> b[i].size();
    } else if (an != bn) {
      c = an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = compare_text(a[i], b[i]);
    }
    if (c != 0) return c;
  }
  // The shared identifiers are all equal here, so the list that goes on ranks higher: `alpha` is
  // below `alpha.1`, and an empty build list is below a filled one.
  return a.size() <=> b.size();
}

}  // namespace

result<version> parse(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  std::string_view rest = text;
  std::string_view build_text, pre_text;
  bool has_build = false, has_pre = false;
  // The '+' must be looked for first, because build metadata may itself hold hyphens: in
  // `1.0.0+a-b` an earlier search for '-' would find a pre-release that is not there.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }

  version v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  const char* names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    const bool last = i == 2;
    if (!last && dot == std::string_view::npos)
      return fail("unexpected end of input while parsing " + std::string(names[i]) + " version number");
    if (last && dot != std::string_view::npos) return fail("unexpected character '.' after patch version number");
    auto n = parse_number(last ? rest : rest.substr(0, dot), names[i]);
    if (!n) return forward_error(n);
    *parts[i] = *n;
    if (!last) rest = rest.substr(dot + 1);
  }
  if (has_pre) {
    auto ids = parse_identifiers(pre_text, true);
    if (!ids) return forward_error(ids);
    v.pre = std::move(*ids);
  }
  if (has_build) {
    auto ids = parse_identifiers(build_text, false);
    if (!ids) return forward_error(ids);
    v.build = std::move(*ids);
  }
  return v;
}

std::string version::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  const auto join = [&out](char lead, const std::vector<std::string>& ids) {
    if (ids.empty()) return;
    out += lead;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i) out += '.';
      out += ids[i];
    }
  };
  join('-', pre);
  join('+', build);
  return out;
}

std::strong_ordering compare_precedence(const version& a, const version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above any pre-release of the same numbers.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  // Here either both lists are empty, which compares equal, or both hold identifiers.
  return compare_lists(a.pre, b.pre, false);
}

std::strong_ordering operator<=>(const version& a, const version& b) {
  if (auto c = compare_precedence(a, b); c != 0) return c;
  return compare_lists(a.build, b.build, true);
}

}  // namespace korvandel::semver
