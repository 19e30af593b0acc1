#include "support/json_depth.hpp"

#include <gtest/gtest.h>

#include <string>

using korvandel::json_depth::nesting;

namespace {
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
}  // namespace

TEST(JsonDepth, CountsArraysAndObjectsOutsideStrings) {
  const struct {
    std::string text;
    std::size_t depth;
  } cases[] = {
      {"1", 0},
      {R"("[[[")", 0},
      {"[]", 1},
      {R"({"a":[{"b":[]}],"c":{}})", 4},
      {R"(["\"[[[", "\\", [1]])", 2},          // an escaped quote does not end the string
      {R"(["a\\\"[[", [[1]]])", 3},            // nor does an odd run of backslashes before it
      {R"({"k\\":[[1]]})", 3},                // an even run does
      {"[[[1]],[[[2]]]]", 4},                  // the deepest branch, not the sum
      {R"(["unterminated [[[)", 1},           // invalid text: a bound, not a failure
  };
  for (const auto& c : cases) EXPECT_EQ(nesting(c.text, 1000), c.depth) << c.text;
}

TEST(JsonDepth, StopsJustPastTheLimit) {
  EXPECT_EQ(nesting(nested(256), 256), 256u);
  EXPECT_EQ(nesting(nested(257), 256), 257u);
  EXPECT_EQ(nesting(nested(100000), 256), 257u);
}
