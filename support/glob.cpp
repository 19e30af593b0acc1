#include "support/glob.hpp"

#include <fnmatch.h>

#include <string>

namespace korvandel::glob {

bool matches(std::string_view pattern, std::string_view text) {
  // fnmatch reads C strings: an embedded NUL would cut the text short and let a
  // longer string match a pattern meant for its prefix.
  if (pattern.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) return false;
  const std::string p(pattern), t(text);
  return ::fnmatch(p.c_str(), t.c_str(), 0) == 0;
}

}  // namespace korvandel::glob
