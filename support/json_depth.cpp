#include "support/json_depth.hpp"

#include <cstring>

namespace korvandel::json_depth {

std::size_t nesting(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    const char c = *at++;
    if (c == '"') {
      // Skip the string: brackets inside it do not nest. An escape takes the next byte
      // with it, so \" does not end the string.
      while (at < end) {
        const char* stop = static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(end - at)));
        if (!stop) return deepest;
        std::size_t backslashes = 0;
        for (const char* b = stop; b > at && b[-1] == '\\'; --b) ++backslashes;
        at = stop + 1;
        if (backslashes % 2 == 0) break;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace korvandel::json_depth
