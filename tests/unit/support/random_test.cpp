/*
 * Checks that random numbers and byte strings come out fresh and in the requested size.
 */
#include "support/random.hpp"

#include <gtest/gtest.h>

#include <set>

namespace rnd = korvandel::random;

TEST(Random, GivesFreshValues) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 64; ++i) {
    auto n = rnd::u32();
    ASSERT_TRUE(n);
    seen.insert(*n);
  }
  // Chance repeats are tolerated: up to three among 64 draws.
  EXPECT_GT(seen.size(), 60u);

  auto a = rnd::bytes(16), b = rnd::bytes(16);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 16u);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(rnd::bytes(0)->empty());
}
