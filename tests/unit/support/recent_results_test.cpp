#include "support/recent_results.hpp"

#include <gtest/gtest.h>

#include <string>

namespace korvandel {
namespace {

// A kept result is given back without computing it again; past its size the least recently
// made is computed anew, and no key ever gets another key's result.
TEST(RecentResults, KeepsTheLastResultsAndComputesTheRest) {
  recent_results<std::string, 2> recent;
  int computed = 0;
  const auto upper = [&computed](std::string_view key) {
    ++computed;
    std::string out(key);
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
    return out;
  };
  struct step {
    const char* key;
    int computed_after;
  } steps[] = {{"ab", 1}, {"ab", 1}, {"cd", 2}, {"ab", 2}, {"ef", 3}, {"cd", 3}, {"ab", 4}, {"a", 5}, {"ab", 5}};
  for (const auto& s : steps) {
    std::string expected(s.key);
    for (char& c : expected) c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(recent.get(s.key, upper), expected) << s.key;
    EXPECT_EQ(computed, s.computed_after) << s.key;
  }
}

}  // namespace
}  // namespace korvandel
