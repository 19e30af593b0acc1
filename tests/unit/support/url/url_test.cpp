#include "support/url.hpp"

#include <gtest/gtest.h>

namespace korvandel::url {
namespace {

TEST(Url, ParsesAndExposesComponents) {
  auto u = parse("HTTPS://user:pa%20ss@Example.COM:8443/a/../b/./c?q=1#frag");
  ASSERT_TRUE(u) << u.error().message;
  EXPECT_EQ(u->href(), "https://user:pa%20ss@example.com:8443/b/c?q=1#frag");
  EXPECT_EQ(u->protocol(), "https:");
  EXPECT_EQ(u->scheme(), "https");
  EXPECT_EQ(u->username(), "user");
  EXPECT_EQ(u->password(), "pa%20ss");
  EXPECT_EQ(u->host(), "example.com:8443");
  EXPECT_EQ(u->hostname(), "example.com");
  EXPECT_EQ(u->port(), "8443");
  EXPECT_EQ(u->port_number(), 8443);
  EXPECT_EQ(u->pathname(), "/b/c");
  EXPECT_EQ(u->search(), "?q=1");
  EXPECT_EQ(u->hash(), "#frag");
  EXPECT_EQ(u->origin(), "https://example.com:8443");
  EXPECT_TRUE(u->special());
}

TEST(Url, FailureCarriesAReason) {
  for (const char* bad :
       {"https://exa mple.com/", "http://[::1", "https://host:99999/", "no-scheme", "http://1.2.3.256/"}) {
    auto u = parse(bad);
    ASSERT_FALSE(u) << bad;
    EXPECT_FALSE(u.error().message.empty()) << bad;
  }
}

TEST(Url, ResolvesAgainstABaseAndRoundTripsThroughIt) {
  auto base = parse("https://example.com/dir/page?x#y");
  ASSERT_TRUE(base);
  struct {
    const char* input;
    const char* href;
  } cases[] = {
      {"other", "https://example.com/dir/other"},    {"../up", "https://example.com/up"},
      {"?q", "https://example.com/dir/page?q"},      {"#h", "https://example.com/dir/page?x#h"},
      {"//elsewhere.org", "https://elsewhere.org/"}, {"", "https://example.com/dir/page?x"},
  };
  for (const auto& c : cases) {
    auto u = parse(c.input, &*base);
    ASSERT_TRUE(u) << c.input;
    EXPECT_EQ(u->href(), c.href) << c.input;
    EXPECT_EQ(url::from_record(u->to_record()), *u) << c.input;
  }
}

TEST(Url, BracesArePercentEncodedInThePathButNotInTheQuery) {
  auto u = parse("https://updates.example/{{target}}/x?v={{current_version}}");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->href(), "https://updates.example/%7B%7Btarget%7D%7D/x?v={{current_version}}");
}

TEST(Url, MakeRelativeNeedsSameSchemeHostAndPort) {
  auto base = *parse("orbel://localhost");
  EXPECT_TRUE(can_make_relative(base, *parse("orbel://localhost/index.html?x")));
  EXPECT_FALSE(can_make_relative(base, *parse("orbel://localhost:1/")));
  EXPECT_FALSE(can_make_relative(base, *parse("orbel://otherhost/")));
  EXPECT_FALSE(can_make_relative(base, *parse("https://localhost/")));
  EXPECT_FALSE(can_make_relative(base, *parse("orbel:localhost")));
}

TEST(Url, OriginOfOpaqueAndBlobUrls) {
  EXPECT_EQ(parse("file:///etc/hosts")->origin(), "null");
  EXPECT_EQ(parse("mailto:a@b.c")->origin(), "null");
  EXPECT_EQ(parse("blob:https://example.com:443/uuid")->origin(), "https://example.com");
  EXPECT_EQ(parse("blob:ftp://example.com/uuid")->origin(), "null");
}

}  // namespace
}  // namespace korvandel::url
