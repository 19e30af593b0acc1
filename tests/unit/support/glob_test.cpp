/*
 * Checks that a glob pattern has to cover the whole text, with case significant and * running
 * across slashes and leading dots. A table holds the pattern and text pairs, and a second test
 * covers NUL bytes.
 */
#include "support/glob.hpp"

#include <gtest/gtest.h>

using korvandel::glob::matches;

TEST(Glob, MatchesWholeStringsLikeTheShell) {
  struct {
    const char* pattern;
    const char* text;
    bool expected;
  } cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"*", "", true},
      {"*", "a/b/.c", true},
      {"https://*", "https://example.com/a/b?c#d", true},
      {"https://*", "HTTPS://example.com", false},
      {"https://*", "xhttps://example.com", false},
      {"mailto:*", "mailto:a@b.c", true},
      {"?ain", "main", true},
      {"?ain", "ain", false},
      {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},
      {"*.txt", ".txt", true},
      {"/home/*", "/home/u/.hidden/x", true},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches(c.pattern, c.text), c.expected) << c.pattern << " ~ " << c.text;
  }
}

TEST(Glob, TextWithNulNeverMatches) {
  using namespace std::string_literals;
  // The s suffix keeps the full length. Cut at the NUL, both this pair and the next would match.
  EXPECT_FALSE(matches("https://*", "https://a\0-x"s));
  EXPECT_FALSE(matches("a\0*"s, "a"));
}
