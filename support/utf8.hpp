#pragma once
// UTF-8 validity and lossy repair.
#include <string>
#include <string_view>

namespace korvandel::utf8 {

[[nodiscard]] bool is_valid(std::string_view text);
// Each maximal invalid subsequence becomes U+FFFD.
[[nodiscard]] std::string lossy(std::string_view text);
// The same, keeping the text's own buffer when it is valid already.
[[nodiscard]] std::string lossy(std::string&& text);

}  // namespace korvandel::utf8
