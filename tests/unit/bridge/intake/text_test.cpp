/*
 * Checks the decimal parser for 32-bit ids, which refuses text it cannot read whole, and the
 * percent decoder, which still returns text when the input is malformed.
 */
#include "bridge/intake/text.hpp"

#include <gtest/gtest.h>

using namespace korvandel::bridge;

// One plus sign and leading zeros are accepted. 4294967296 is one past the range and gives nullopt
// instead of wrapping to 0.
TEST(IntakeText, CallbackIdsAreUnsigned32BitDecimals) {
  struct {
    const char* text;
    std::optional<std::uint32_t> id;
  } cases[] = {
      {"0", 0u},
      {"5", 5u},
      {"+5", 5u},
      {"007", 7u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"-0", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"0x10", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_u32_decimal(c.text), c.id) << c.text;
}

TEST(IntakeText, PercentDecodingReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode_lossy("plugin%3Aclipboard-manager%7Cwrite_text"), "plugin:clipboard-manager|write_text");
  EXPECT_EQ(percent_decode_lossy("caf%C3%A9"), "caf\xC3\xA9");
  // The expected literal is split because "\xBD" directly followed by "b" would be read as one
  // longer hex escape.
  EXPECT_EQ(percent_decode_lossy("a%FFb"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(percent_decode_lossy("%zz%4"), "%zz%4") << "malformed escapes stay";
  EXPECT_EQ(percent_decode_lossy("%E2%82"), "\xEF\xBF\xBD") << "a truncated sequence is one replacement";
}
