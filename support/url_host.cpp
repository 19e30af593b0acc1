// Hosts of the URL Standard: domains through UTS #46, IPv4, IPv6 and opaque hosts; and
// the percent-encode sets.
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/url.hpp"
#include "support/url_record.hpp"
#include "support/url_utf8.hpp"

namespace korvandel::url {
namespace {

using detail::append_utf8;

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that is_ascii_hex accepts, since whatever is neither a digit nor 'a' to 'f'
// is taken as 'A' to 'F'.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// '%' is not in this list, so percent escapes survive in an opaque host. Bytes from 0x80 up are
// not in it either; parse_host percent-encodes those after this test.
bool forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Stricter than the opaque-host test. '%' counts here because a domain has been percent-decoded by
// the time it is checked, so one that remains came from a malformed or doubled escape.
bool forbidden_domain_code_point(unsigned char c) {
  return forbidden_host_code_point(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

// Most sets are built by recursion from a smaller one: query, path, userinfo, component, form.
// Adding a character to one therefore adds it to those after it. Fragment stands apart, because it
// contains '`' but not '#'. '%' enters only with component, so the smaller sets leave existing
// escapes as they are.
bool in_set(unsigned char c, encode_set set) {
  // Controls, DEL and every non-ASCII byte are encoded whatever the set, so the cases below only
  // decide printable ASCII.
  if (c < 0x20 || c > 0x7e) return true;
  switch (set) {
    case encode_set::c0_control:
      return false;
    case encode_set::fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case encode_set::query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case encode_set::special_query:
      return in_set(c, encode_set::query) || c == '\'';
    case encode_set::path:
      return in_set(c, encode_set::query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
    case encode_set::userinfo:
      return in_set(c, encode_set::path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
    case encode_set::component:
      return in_set(c, encode_set::userinfo) || (c >= '$' && c <= '&') || c == '+' || c == ',';
    case encode_set::form:
      return in_set(c, encode_set::component) || c == '!' || (c >= '\'' && c <= ')') || c == '~';
  }
  // Reached only for a value outside the enumerators, which then encodes everything.
  return true;
}

// The IPv4 number parser: nullopt on failure.
std::optional<std::uint64_t> ipv4_number(std::string_view input) {
  // An empty part is a failure, not zero, so "1..2" is rejected as an address.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // The hex prefix has to be tried before the octal one, as both start with '0'. The length test
  // leaves a lone "0" to be read as decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // Only a bare "0x" gets here with nothing left, and it counts as zero.
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_ascii_hex(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_ascii_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      // A digit outside the radix fails the whole part: "08" is octal by its prefix, and 8 is no
      // octal digit.
      return std::nullopt;
    }
    // Anything above 2^32 fails later; keep the value from overflowing meanwhile.
    value = value > (std::uint64_t{1} << 40) ? value : value * static_cast<std::uint64_t>(radix) + digit;
  }
  return value;
}

// Returns at least one part, an empty one for empty input, so callers may use back() unchecked.
// The parts are views into `s` and keep empty labels, including the one after a trailing dot.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      break;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

bool ends_in_a_number(std::string_view input) {
  if (input.ends_with('.')) {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  auto dot = input.rfind('.');
  auto last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (!last.empty()) {
    // `digits` would stay true for an empty label, hence the emptiness test around it.
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
  }
  // Catches the hexadecimal forms, such as "0x7f", that the digit test misses.
  return ipv4_number(last).has_value();
}

result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split_dots(input);
  // Drops one trailing empty part, so "1.2.3.4." is valid. It has to come before the count, which
  // would otherwise see five parts.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail("IPv4 address with too many parts");
  std::array<std::uint64_t, 4> numbers{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto n = ipv4_number(parts[i]);
    if (!n) return fail("IPv4 address part is not a number");
    numbers[i] = *n;
  }
  const std::size_t count = parts.size();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return fail("IPv4 address part out of range");
  }
  // The last part has 5 - count bytes to fill: below 2^32 when alone, below 2^24 as the second of
  // two, below 256 as the fourth. Values that ipv4_number stopped accumulating are above 2^40 and
  // fail here or in the loop above.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return fail("IPv4 address out of range");
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((ipv4 >> (8 * i)) & 0xff);
    if (i) out += '.';
  }
  return out;
}

// Takes the text between the brackets and returns the canonical form with brackets. Pieces are
// filled from the left first; those after a "::" are moved to the right end once their number is
// known.
result<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // The cast to unsigned char keeps byte 0xff distinct from -1, which marks the end of input.
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail("IPv6 address begins with a single colon");
    p += 2;
    // The compressed run takes at least one piece, which stays zero. `compress` is the index after
    // it, where the pieces following the "::" start.
    compress = ++piece;
  }
  while (at(p) != -1) {
    // Tested before anything is stored, so address[piece] stays within the eight elements.
    if (piece == 8) return fail("IPv6 address has too many pieces");
    // The colon after a piece was already consumed at the end of the previous round, so one seen
    // here is the second of a "::".
    if (at(p) == ':') {
      if (compress) return fail("IPv6 address compresses twice");
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    // Stops after four digits; a fifth is left in place and fails below as an invalid code point.
    while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail("IPv6 address has an invalid IPv4 part");
      // The digits before the dot were read as hexadecimal, so go back and read them again as
      // decimal.
      p -= length;
      // The IPv4 part fills two pieces, so at most six may come before it.
      if (piece > 6) return fail("IPv6 address has too many pieces for an IPv4 part");
      int numbers_seen = 0;
      while (at(p) != -1) {
        // -1 means no digit read yet. It tells a first digit from a leading zero, so "0" is
        // accepted and "01" is not.
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail("IPv6 address has an invalid IPv4 part");
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) {
          return fail("IPv6 address has an invalid IPv4 part");
        }
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return fail("IPv6 address has an invalid IPv4 part");
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          // Checked after each digit, so a long run of digits cannot overflow the int.
          if (ipv4_piece > 255) return fail("IPv6 address has an IPv4 part out of range");
          ++p;
        }
        // Two decimal numbers share a piece: 192 then 168 gives 192 * 0x100 + 168 = 0xc0a8. That
        // is why `piece` advances only after the second and fourth.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail("IPv6 address has too few IPv4 parts");
      break;
    } else if (at(p) == ':') {
      ++p;
      // Rejects "1:" but not "1::", where the next character is another colon.
      if (at(p) == -1) return fail("IPv6 address ends with a colon");
    } else if (at(p) != -1) {
      return fail("IPv6 address has an invalid code point");
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces after the "::" to the end, last one first, swapping zeros into their old
    // places. "1::2" is stored as 1, 0, 2 with compress = 2 and piece = 3, so one swap exchanges
    // elements 2 and 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail("IPv6 address has too few pieces");
  }
  // Serialise: compress the first longest run of two or more zero pieces.
  std::optional<std::size_t> best;
  // Starting at 1 keeps a single zero piece written as "0", and the strict comparison below keeps
  // the first of equally long runs.
  std::size_t best_len = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  static constexpr char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (best && *best == i) {
      // After an earlier piece its own colon is already written, so one more makes the "::". Only
      // a run at the very start needs both.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    unsigned v = address[i];
    // Four hex digits hold any 16-bit piece. They are produced lowest first and written out in
    // reverse, without leading zeros; the do-while still gives "0" for zero.
    char buf[4];
    int len = 0;
    do {
      buf[len++] = digits[v & 0xf];
      v >>= 4;
    } while (v);
    while (len) out += buf[--len];
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Lets unique_ptr release a UIDNA through ICU's own close function.
struct idna_closer {
  void operator()(UIDNA* p) const { uidna_close(p); }
};

// The two UTS #46 processors, built once and never changed (ICU's UIDNA is safe to share).
const UIDNA* idna(bool be_strict) {
  // Both instances are built on the first call, whichever is asked for; initialisation of local
  // statics is thread-safe. If opening fails the pointer handed out is null, which domain_to_ascii
  // tests before use.
  static const std::unique_ptr<UIDNA, idna_closer> lax = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UIDNA, idna_closer>(uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status));
  }();
  // Differs from `lax` only by UIDNA_USE_STD3_RULES, which limits ASCII to letters, digits and
  // hyphens.
  static const std::unique_ptr<UIDNA, idna_closer> strict = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UIDNA, idna_closer>(
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_USE_STD3_RULES,
                        &status));
  }();
  return be_strict ? strict.get() : lax.get();
}

// ICU here carries the UTS #46 data of an older Unicode version than the URL Standard
// expects. These are the code points whose mapping changed since, applied before ICU sees
// the domain: a replacement, or nothing for code points that are now ignored.
struct uts46_change {
  // An inclusive range.
  char32_t first, last;
  std::int32_t offset;  // added to the code point; `ignored` drops it
};
// Far larger than any distance between two code points, so it cannot be mistaken for a real
// offset.
constexpr std::int32_t ignored = 0x7fffffff;
constexpr uts46_change uts46_changes[] = {
    {0x04c0, 0x04c0, 0x04cf - 0x04c0},  // CYRILLIC LETTER PALOCHKA
    {0x10a0, 0x10c5, 0x2d00 - 0x10a0},  // Georgian capital letters
    {0x10c7, 0x10c7, 0x2d27 - 0x10c7},
    {0x10cd, 0x10cd, 0x2d2d - 0x10cd},
    {0x115f, 0x1160, ignored},             // Hangul fillers
    {0x17b4, 0x17b5, ignored},             // Khmer inherent vowels
    {0x180e, 0x180e, ignored},             // MONGOLIAN VOWEL SEPARATOR
    {0x1e9e, 0x1e9e, 0x00df - 0x1e9e},     // LATIN CAPITAL LETTER SHARP S
    {0x206a, 0x206f, ignored},             // deprecated format characters
    {0x2132, 0x2132, 0x214e - 0x2132},     // TURNED CAPITAL F
    {0x2183, 0x2183, 0x2184 - 0x2183},     // ROMAN NUMERAL REVERSED ONE HUNDRED
    {0x3164, 0x3164, ignored},             // HANGUL FILLER
    {0xffa0, 0xffa0, ignored},             // HALFWIDTH HANGUL FILLER
    {0x1d173, 0x1d17a, ignored},           // musical format characters
    {0x2f868, 0x2f868, 0x36fc - 0x2f868},  // corrected CJK compatibility ideographs
    {0x2f874, 0x2f874, 0x5f53 - 0x2f874},
    {0x2f91f, 0x2f91f, 0x243ab - 0x2f91f},
    {0x2f95f, 0x2f95f, 0x7aee - 0x2f95f},
    {0x2f9bf, 0x2f9bf, 0x45d7 - 0x2f9bf},
};

// Works on code points and takes the first row that matches, such as U+10A1 becoming U+2D01. The
// sum is signed because some offsets are negative, as for U+1E9E to U+00DF.
std::string apply_uts46_changes(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  for (char32_t c : detail::decode_utf8(domain)) {
    bool done = false;
    for (const auto& change : uts46_changes) {
      if (c >= change.first && c <= change.last) {
        if (change.offset != ignored)
          append_utf8(out, static_cast<char32_t>(static_cast<std::int32_t>(c) + change.offset));
        // Set for ignored code points too; otherwise the code point just dropped would be copied
        // after the loop.
        done = true;
        break;
      }
    }
    if (!done) append_utf8(out, c);
  }
  return out;
}

// Punycode (RFC 3492) of one label's code points.
std::string punycode_encode(std::u32string_view input) {
  // The parameters fixed by RFC 3492; together with the initial n and bias below, they must stay
  // as they are for other decoders to read the result.
  constexpr std::uint32_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
  // Values 0 to 25 become 'a' to 'z', and 26 to 35 become '0' to '9'.
  auto digit = [](std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); };
  // Recomputes the bias after each delta so that the next number is likely to need few digits. The
  // first delta is scaled down by `damp`, since it is usually far larger than the rest.
  auto adapt = [&](std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / damp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((base - tmin) * tmax) / 2) {
      delta /= base - tmin;
      k += base;
    }
    return k + (base - tmin + 1) * delta / (delta + skew);
  };
  std::string out;
  // ASCII characters go first, in order, followed by '-' if there were any. The rest are encoded
  // as insertions: "bücher" gives "bcher-" and then "kva".
  for (char32_t c : input) {
    if (c < 0x80) out += static_cast<char>(c);
  }
  const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
  std::uint32_t handled = basic;
  if (basic > 0) out += '-';
  std::uint32_t n = 0x80, delta = 0, bias = 72;
  while (handled < input.size()) {
    // Finds the smallest code point not handled yet. One exists, because `handled` is still below
    // the input length.
    std::uint32_t m = 0xffffffff;
    for (char32_t c : input) {
      if (c >= n && c < m) m = c;
    }
    // Skipping a code point value costs one step for each position it could be inserted at. For
    // "bücher" that is (0xfc - 0x80) * 6 = 744, and the "b" before the "ü" then makes it 745.
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      if (c < n) ++delta;
      if (c == n) {
        std::uint32_t q = delta;
        for (std::uint32_t k = base;; k += base) {
          // The threshold for this digit, kept between tmin and tmax. A digit below its threshold
          // ends the number, which lets a decoder split the deltas without separators.
          std::uint32_t t = k <= bias ? tmin : k >= bias + tmax ? tmax : k - bias;
          if (q < t) break;
          out += digit(t + (q - t) % (base - t));
          q = (q - t) / (base - t);
        }
        out += digit(q);
        bias = adapt(delta, handled + 1, handled == basic);
        delta = 0;
        ++handled;
      }
    }
    ++delta;
    ++n;
  }
  return out;
}

// CJK Unified Ideographs Extension J: valid ideographs that ICU's data does not know yet.
bool unknown_ideograph(char32_t c) { return c >= 0x323b0 && c <= 0x3347f; }

// ToASCII for a domain with such ideographs: ICU processes it with a known ideograph of the
// same properties standing in for each, then the labels are encoded again with the real ones.
result<std::string> to_ascii_with_stand_ins(const UIDNA* idna, std::u32string domain) {
  // Keeps each pair so the real ideographs can be put back after ICU has run.
  std::vector<std::pair<char32_t, char32_t>> stand_ins;  // stand-in, original
  char32_t next = 0x2b740;                               // Extension D
  for (char32_t& c : domain) {
    if (!unknown_ideograph(c)) continue;
    auto found = std::find_if(stand_ins.begin(), stand_ins.end(), [c](auto& p) { return p.second == c; });
    if (found == stand_ins.end()) {
      while (domain.find(next) != std::u32string::npos) ++next;
      stand_ins.emplace_back(next++, c);
      found = stand_ins.end() - 1;
    }
    c = found->first;
  }
  std::string in;
  for (char32_t c : domain) append_utf8(in, c);
  std::string unicode(in.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  auto len = uidna_nameToUnicodeUTF8(idna, in.data(), static_cast<int32_t>(in.size()), unicode.data(),
                                     static_cast<int32_t>(unicode.size()), &info, &status);
  if (U_FAILURE(status)) return fail("domain to ASCII failed");
  unicode.resize(static_cast<std::size_t>(len));
  // Tolerates the same hyphen, empty-label and length errors as the non-strict path of
  // domain_to_ascii, so both routes accept the same shapes of domain.
  std::uint32_t errors =
      info.errors & ~static_cast<std::uint32_t>(UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                                UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL |
                                                UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG);
  if (errors != 0) return fail("invalid domain name");
  std::u32string mapped = detail::decode_utf8(unicode);
  for (char32_t& c : mapped) {
    for (const auto& [stand_in, original] : stand_ins) {
      if (c == stand_in) c = original;
    }
  }
  std::string out;
  std::size_t start = 0;
  while (true) {
    auto dot = mapped.find(U'.', start);
    auto label = std::u32string_view(mapped).substr(start, dot == std::u32string::npos ? dot : dot - start);
    // True for an empty label as well, so consecutive or trailing dots are kept and get no "xn--"
    // prefix.
    bool ascii = std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
    if (ascii) {
      for (char32_t c : label) out += static_cast<char>(c);
    } else {
      out += "xn--" + punycode_encode(label);
    }
    if (dot == std::u32string::npos) break;
    out += '.';
    start = dot + 1;
  }
  return out;
}

}  // namespace

std::string percent_encode(std::string_view text, encode_set set) {
  std::string out;
  out.reserve(text.size());
  detail::percent_encode_into(out, text, set);
  return out;
}

// Appends to `out` and leaves what it holds. Works byte by byte, so "é" in UTF-8 becomes "%C3%A9".
void detail::percent_encode_into(std::string& out, std::string_view text, encode_set set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xf];
    } else {
      out += ch;
    }
  }
}

// Makes a single pass, so "%2541" becomes "%41" and not "A". An escape that is cut short or has a
// non-hex digit stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex(text[i + 1]) && is_ascii_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  // Strict mode sends even ASCII through ICU, since the STD3 and length rules are checked there.
  if (ascii && !be_strict) {
    // An ASCII domain is only lower-cased; its labels are not checked as Punycode.
    out.assign(domain);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    if (!idna(be_strict)) return fail("IDNA processing is unavailable");
    const std::string updated = apply_uts46_changes(domain);
    // `domain` now views `updated`, which has to stay alive for the ICU calls below.
    domain = updated;
    if (!be_strict) {
      auto points = detail::decode_utf8(domain);
      if (std::any_of(points.begin(), points.end(), unknown_ideograph)) {
        auto converted = to_ascii_with_stand_ins(idna(false), std::move(points));
        if (!converted) return converted;
        out = std::move(*converted);
        // This branch returns early, so it repeats the two checks that end the function.
        if (out.empty()) return fail("empty domain name");
        for (char c : out) {
          if (forbidden_domain_code_point(static_cast<unsigned char>(c))) return fail("forbidden code point in host");
        }
        return out;
      }
    }
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    out.resize(domain.size() * 4 + 64);
    auto len = uidna_nameToASCII_UTF8(idna(be_strict), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                      static_cast<int32_t>(out.size()), &info, &status);
    // ICU reports the length it needs, so one retry with that size is enough. `status` must be
    // reset first, because ICU calls do nothing when entered with a failure code.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      status = U_ZERO_ERROR;
      info = UIDNA_INFO_INITIALIZER;
      out.resize(static_cast<std::size_t>(len));
      len = uidna_nameToASCII_UTF8(idna(be_strict), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                   static_cast<int32_t>(out.size()), &info, &status);
    }
    if (U_FAILURE(status)) return fail("domain to ASCII failed");
    out.resize(static_cast<std::size_t>(len));
    std::uint32_t errors = info.errors;
    // Hyphen placement is tolerated in both modes; empty labels and excessive lengths are
    // tolerated only when not strict.
    errors &=
        ~static_cast<std::uint32_t>(UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4);
    if (!be_strict) {
      errors &= ~static_cast<std::uint32_t>(UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                            UIDNA_ERROR_DOMAIN_NAME_TOO_LONG);
    }
    if (errors != 0) return fail("invalid domain name");
  }
  // Mapping can remove everything: a domain of U+3164 alone is dropped by the table above and ends
  // up empty here.
  if (out.empty()) return fail("empty domain name");
  // Checked on the result, not the input, because mapping can produce forbidden characters: a
  // fullwidth solidus becomes '/'.
  for (char c : out) {
    if (forbidden_domain_code_point(static_cast<unsigned char>(c))) return fail("forbidden code point in host");
  }
  return out;
}

// Brackets are tested first, so an IPv6 address is recognised for special and other schemes alike.
// What remains is either an opaque host or a domain that may turn out to be IPv4.
result<std::string> parse_host(std::string_view input, bool not_special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return fail("unterminated IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // An opaque host gets no case folding, IDNA or IPv4 reading, and it may be empty. Its existing
  // escapes are kept, as the c0_control set leaves '%' alone.
  if (not_special) {
    for (char c : input) {
      if (forbidden_host_code_point(static_cast<unsigned char>(c))) return fail("forbidden code point in host");
    }
    return percent_encode(input, encode_set::c0_control);
  }
  if (input.empty()) return fail("empty host");
  // Without escapes or non-ASCII bytes there is nothing to decode, so the input can go to
  // domain_to_ascii directly.
  const bool plain =
      std::all_of(input.begin(), input.end(), [](char c) { return c != '%' && static_cast<unsigned char>(c) < 0x80; });
  auto ascii = plain ? domain_to_ascii(input, false)
                     : domain_to_ascii(detail::encode_utf8(detail::decode_utf8(percent_decode(input))), false);
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace korvandel::url
