/*
 * Checks that base64 decoding is strict and that encoding writes padded standard text. A table
 * drives the decoder, each refused input also having to carry an error message. A separate test
 * pins the exact wording of one error, and the last sends every byte value through encode and
 * decode.
 */
#include "support/base64.hpp"

#include <gtest/gtest.h>

namespace b64 = korvandel::base64;

namespace {
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
}  // namespace

TEST(Base64, DecodesStrictly) {
  struct {
    const char* input;
    const char* decoded;  // nullptr: an error
  } cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"Zg", nullptr},  // padding required
      {"Zg=", nullptr},
      {"Zh==", nullptr},  // stray bits in the last character
      {"Zm9=", nullptr},
      {"Zm9v\n", nullptr},  // no white space
      {"Zm\n9v", nullptr},
      {" Zm9v", nullptr},
      {"Zm9v-_==", nullptr},  // URL-safe alphabet is not standard
      {"Zg==Zg==", nullptr},
      {"Z===", nullptr},
      {"m\xcdT\xff\xff\xff\xce" "0", nullptr},  // bytes above 0x7F are no base64 digits
      {"Zm9\xe9", nullptr},
  };
  for (const auto& c : cases) {
    auto out = b64::decode(c.input);
    if (c.decoded) {
      // Fatal, because the next line dereferences the result; the message is built only on
      // failure, when an error exists to read.
      ASSERT_TRUE(out) << c.input << ": " << out.error().message;
      EXPECT_EQ(text_of(*out), c.decoded);
    } else {
      ASSERT_FALSE(out) << c.input;
      EXPECT_FALSE(out.error().message.empty());
    }
  }
}

TEST(Base64, ErrorNamesTheOffendingSymbol) {
  // The line feed is byte 10 and comes after Z and m, so its zero-based offset is 2.
  auto out = b64::decode("Zm\n9v");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message, "Invalid symbol 10, offset 2.");
}

TEST(Base64, EncodesAndRoundTrips) {
  EXPECT_EQ(b64::encode(std::string_view("foobar")), "Zm9vYmFy");
  EXPECT_EQ(b64::encode(std::string_view("fo")), "Zm8=");
  // 256 is 85 groups of three plus one byte, so the round trip also covers a padded ending.
  std::vector<std::uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(*b64::decode(b64::encode(all)), all);
}
