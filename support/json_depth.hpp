#pragma once
// How deeply a JSON text nests its arrays and objects, found without building the value.
// Values nested without bound cannot be copied or written out without a recursion as deep,
// so outside input is measured first and refused beyond a fixed depth.
#include <cstddef>
#include <string_view>

namespace korvandel::json_depth {

// The deepest nesting of arrays and objects in `text`: 0 for a scalar, 1 for [1] or {}.
// The scan stops as soon as the depth exceeds `limit`, so a result above `limit` means
// "too deep" and says nothing more. Exact for valid JSON; for invalid text it is a bound
// the parser's own refusal makes irrelevant.
[[nodiscard]] std::size_t nesting(std::string_view text, std::size_t limit);

}  // namespace korvandel::json_depth
