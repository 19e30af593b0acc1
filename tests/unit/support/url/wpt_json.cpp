#include "wpt_json.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvandel::url::testing {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a \uXXXX escape at `i` (pointing at the backslash), or -1.
long escape_at(std::string_view s, std::size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  long v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    int d = hex_digit(s[i + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

std::string replace_lone_surrogates(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] != '\\') {
      out += s[i++];
      continue;
    }
    long unit = escape_at(s, i);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      long next = escape_at(s, i + 6);
      if (next >= 0xdc00 && next <= 0xdfff) {
        out.append(s.substr(i, 12));
        i += 12;
      } else {
        out += "\\uFFFD";
        i += 6;
      }
    } else if (unit >= 0xdc00 && unit <= 0xdfff) {
      out += "\\uFFFD";
      i += 6;
    } else {
      // Any other escape, including "\\", is copied whole so the next backslash is real.
      std::size_t len = unit >= 0 ? 6 : 2;
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

nlohmann::json load_wpt(std::string_view name) {
  std::string path = std::string(KORVANDEL_WPT_DIR) + "/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

}  // namespace korvandel::url::testing
