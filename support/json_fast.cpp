#include "support/json_fast.hpp"

#include <simdjson.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "support/utf8.hpp"

namespace korvandel::json_fast {
namespace {

using nlohmann::json;

// Shorter texts go straight to nlohmann: the set-up costs more than it saves.
constexpr std::size_t fast_parse_from = 4096;

json build(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY: {
      json out = json::array();
      auto& items = out.get_ref<json::array_t&>();
      for (simdjson::dom::element item : simdjson::dom::array(element)) items.push_back(build(item));
      return out;
    }
    case element_type::OBJECT: {
      json out = json::object();
      auto& fields = out.get_ref<json::object_t&>();
      for (simdjson::dom::key_value_pair field : simdjson::dom::object(element)) {
        fields[std::string(field.key)] = build(field.value);  // a repeated key: the last one counts
      }
      return out;
    }
    case element_type::STRING:
      return json(std::string(std::string_view(element)));
    case element_type::INT64: {
      const std::int64_t value = std::int64_t(element);
      if (value >= 0) return json(static_cast<std::uint64_t>(value));
      return json(value);
    }
    case element_type::UINT64:
      return json(std::uint64_t(element));
    case element_type::DOUBLE:
      return json(double(element));
    case element_type::BOOL:
      return json(bool(element));
    case element_type::NULL_VALUE:
      return json(nullptr);
  }
  return json(nullptr);
}

// Where the two parsers could disagree on a number (-0 is an integer to nlohmann, a double
// to simdjson), the text goes to nlohmann.
bool has_negative_zero(std::string_view text) {
  for (auto at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
    const std::size_t next = at + 2;
    if (next == text.size() || (text[next] != '.' && text[next] != 'e' && text[next] != 'E')) return true;
  }
  return false;
}

constexpr char hex_digits[] = "0123456789abcdef";

// The bytes of `word` that must be escaped (a control below 0x20, a quote or a backslash),
// each marked by its high bit. The usual has-zero-byte test on each form: a mark may be wrong
// only above a true one, so the lowest mark is always the first such byte.
std::uint64_t escape_marks(std::uint64_t word) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const std::uint64_t quote = word ^ (ones * '"');
  const std::uint64_t backslash = word ^ (ones * '\\');
  return (((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs;
}

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The index of the first byte at or after `i` that must be escaped, or the text's size.
std::size_t next_escape(std::string_view text, std::size_t i) {
  static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");
  for (; text.size() - i >= 8; i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (const std::uint64_t marks = escape_marks(word)) return i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  }
  while (i < text.size() && !needs_escape(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// The letter of the short escape for `c` ("\n" and the like), or 0 for a control that is
// written as \u00xx.
char short_escape(unsigned char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
  }
}

// How many bytes the escaped form of `text` adds.
std::size_t escape_growth(std::string_view text) {
  std::size_t growth = 0;
  for (std::size_t i = next_escape(text, 0); i < text.size(); i = next_escape(text, i + 1)) {
    growth += short_escape(static_cast<unsigned char>(text[i])) ? 1 : 5;
  }
  return growth;
}

// Above this size a string's escaped length is counted first, so that it is written into
// one buffer of the right size instead of one that grows (and is copied) as it fills.
constexpr std::size_t count_escapes_from = 4096;

// nlohmann's escaping with ensure_ascii off: quote, backslash and the short escapes, other
// controls as \u00xx, everything else as it is.
void write_string(std::string& out, std::string_view text) {
  if (text.size() >= count_escapes_from) out.reserve(out.size() + text.size() + escape_growth(text) + 2);
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = next_escape(text, 0); i < text.size(); i = next_escape(text, i + 1)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text.data() + run, i - run);
    run = i + 1;
    if (const char letter = short_escape(c)) {
      const char escape[] = {'\\', letter};
      out.append(escape, sizeof escape);
    } else {
      const char escape[] = {'\\', 'u', '0', '0', hex_digits[c >> 4], hex_digits[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

// Strings must be valid UTF-8 throughout; otherwise nlohmann's dump() gives its error.
bool all_strings_valid(const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      return utf8::is_valid(value.get_ref<const json::string_t&>());
    case json::value_t::array:
      for (const auto& item : value) {
        if (!all_strings_valid(item)) return false;
      }
      return true;
    case json::value_t::object:
      for (const auto& [key, item] : value.items()) {
        if (!utf8::is_valid(key) || !all_strings_valid(item)) return false;
      }
      return true;
    default:
      return true;
  }
}

void write(std::string& out, const json& value) {
  switch (value.type()) {
    case json::value_t::string:
      write_string(out, value.get_ref<const json::string_t&>());
      return;
    case json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& item : value) {
        if (!first) out.push_back(',');
        first = false;
        write(out, item);
      }
      out.push_back(']');
      return;
    }
    case json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : value.get_ref<const json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, key);
        out.push_back(':');
        write(out, item);
      }
      out.push_back('}');
      return;
    }
    case json::value_t::number_unsigned:
    case json::value_t::number_integer: {
      char digits[24];
      const auto end = value.is_number_unsigned()
                           ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>()).ptr
                           : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>()).ptr;
      out.append(digits, end);
      return;
    }
    default:
      out.append(value.dump());  // floating point, booleans, null, binary
  }
}

std::string written(const json& value) {
  std::string out;
  write(out, value);
  return out;
}

}  // namespace

json parse(std::string_view text, std::size_t readable) {
  if (text.size() >= fast_parse_from && !has_negative_zero(text)) {
    // A parser of its own: one kept between texts would hold the buffers of the largest.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    // Without room for its padding past the text, simdjson first copies the text whole.
    const bool in_place = readable >= text.size() + simdjson::SIMDJSON_PADDING;
    if (parser.parse(text.data(), text.size(), !in_place).get(root) == simdjson::SUCCESS) return build(root);
  }
  // Short texts, and everything simdjson refuses (invalid text, integers beyond 64 bits):
  // nlohmann decides, with its own value or message.
  return json::parse(text);
}

json parse(std::string_view text) { return parse(text, text.size()); }

std::string dump(const json& value) {
  if (!all_strings_valid(value)) return value.dump();  // throws nlohmann's type_error
  return written(value);
}

std::string dump_replacing_invalid(const json& value) {
  if (!all_strings_valid(value)) return value.dump(-1, ' ', false, json::error_handler_t::replace);
  return written(value);
}

}  // namespace korvandel::json_fast
