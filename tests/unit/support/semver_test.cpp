/*
 * Checks semantic version parsing, canonical text and ordering. The tests go through v(), which
 * turns text into a version, and compare the results with the ordinary operators. Those operators
 * order by precedence first and then by build metadata, whereas compare_precedence() leaves the
 * metadata out.
 */
#include "support/semver.hpp"

#include <gtest/gtest.h>

namespace sv = korvandel::semver;

namespace {

// Parses text that is expected to be valid. A failure is recorded without ending the test, and a
// default version is returned so that the caller can carry on with its other checks.
sv::version v(const char* text) {
  auto parsed = sv::parse(text);
  EXPECT_TRUE(parsed) << text << ": " << parsed.error().message;
  return parsed ? *parsed : sv::version{};
}

}  // namespace

TEST(Semver, ParsesAndWritesCanonicalText) {
  // The last entry holds the largest 64-bit unsigned value as its major number; the rejection test
  // below uses the next one up, which must be refused and not wrap round to 0.
  for (const char* text : {"0.0.0", "1.2.3", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
                           "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0+build.5",
                           "1.0.0+001", "1.0.0-alpha-1", "18446744073709551615.0.0"}) {
    EXPECT_EQ(v(text).to_string(), text);
  }
  const auto full = v("1.2.3-rc.1+b.7");
  EXPECT_EQ(full.major, 1u);
  EXPECT_EQ(full.minor, 2u);
  EXPECT_EQ(full.patch, 3u);
  // Identifiers are split at the dots and kept as text, even numeric ones.
  EXPECT_EQ(full.pre, (std::vector<std::string>{"rc", "1"}));
  EXPECT_EQ(full.build, (std::vector<std::string>{"b", "7"}));
}

TEST(Semver, RejectsIncompleteOrMalformedVersions) {
  for (const char* text : {"",          "1",          "1.2",        "1.2.3.4",  "V2.0.0",
                           "v2.0.0",    "01.0.0",     "1.02.0",     "1.0.03",   "1.0.0-",
                           "1.0.0+",    "1.0.0-a..b", "1.0.0+a..b", "1.0.0-01", "1.0.0-a_b",
                           "1.0.0+a b", " 1.0.0",     "1.0.0 ",     "1.-1.0",   "18446744073709551616.0.0",
                           "a.b.c",     "1..0"}) {
    EXPECT_FALSE(sv::parse(text)) << text;
  }
  // Leading zeros are allowed in build metadata only.
  EXPECT_TRUE(sv::parse("1.0.0+0001"));
}

TEST(Semver, PrecedenceFollowsTheStandard) {
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                             "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                             "1.1.0",       "2.0.0"};
  // Only neighbours are compared, so the list must stay in strictly ascending order for a new
  // entry to be tested properly.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    // The reverse comparison is checked too, so an operator that answers true both ways would
    // fail.
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i]));
  }
  EXPECT_LT(v("1.0.0-9"), v("1.0.0-a")) << "numeric identifiers rank below alphanumeric ones";
  EXPECT_LT(v("1.0.0-2"), v("1.0.0-10")) << "numeric identifiers compare by value";
  // Equal here although the operators rank a below b.
  EXPECT_EQ(sv::compare_precedence(v("1.0.0+a"), v("1.0.0+b")), std::strong_ordering::equal);
}

TEST(Semver, BuildMetadataBreaksPrecedenceTies) {
  struct {
    const char* lower;
    const char* higher;
  } cases[] = {
      {"1.0.0", "1.0.0+1"},                // none ranks lowest
      {"1.0.0+build.4", "1.0.0+build.5"},  // numeric by value
      {"1.0.0+2", "1.0.0+10"},             // by value, not text
      {"1.0.0+1", "1.0.0+01"},             // equal value: fewer leading zeros lower
      {"1.0.0+99", "1.0.0+a"},             // numeric below alphanumeric
      {"1.0.0+abc", "1.0.0+abd"},          // ASCII order
      {"1.0.0+B", "1.0.0+a"},              // upper case before lower case
      {"1.0.0+a", "1.0.0+a.0"},            // shorter list lower
      {"1.0.0-rc.1+zzz", "1.0.0"},         // precedence first
      {"1.0.0+zzz", "1.0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_LT(v(c.lower), v(c.higher)) << c.lower << " < " << c.higher;
  }
  EXPECT_EQ(v("1.0.0+build.5"), v("1.0.0+build.5"));
  // Both builds have the value 1, but equality must agree with the ordering above, which puts 01
  // after 1.
  EXPECT_NE(v("1.0.0+1"), v("1.0.0+01"));
}
