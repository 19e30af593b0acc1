#include "support/z85.hpp"

#include <gtest/gtest.h>

namespace z85 = korvandel::z85;

TEST(Z85, EncodesTheRfcVectorAndRoundTrips) {
  const std::vector<std::uint8_t> hello{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(*z85::encode(hello), "HelloWorld");
  EXPECT_EQ(*z85::decode("HelloWorld"), hello);

  std::vector<std::uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(255 - i);
  const auto text = z85::encode(all);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 320u);
  EXPECT_EQ(*z85::decode(*text), all);
  EXPECT_EQ(*z85::encode(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
  EXPECT_EQ(*z85::encode(std::vector<std::uint8_t>{}), "");
}

TEST(Z85, RejectsBadLengthsAndCharacters) {
  EXPECT_FALSE(z85::encode(std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(z85::decode("Hell"));
  EXPECT_FALSE(z85::decode("Hello Worl"));
  EXPECT_FALSE(z85::decode("%nSc1")) << "above 2^32 - 1";
}
