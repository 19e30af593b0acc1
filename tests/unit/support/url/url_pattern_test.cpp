#include "support/url_pattern.hpp"

#include <gtest/gtest.h>

namespace korvandel::url_pattern {
namespace {

// What the access check does with a remote URL pattern string.
pattern compile_remote(std::string_view text) {
  auto i = parse_constructor_string(text);
  EXPECT_TRUE(i) << text;
  if (!i->search || i->search->empty()) i->search = "*";
  if (!i->hash || i->hash->empty()) i->hash = "*";
  if (!i->pathname || i->pathname->empty() || *i->pathname == "/") i->pathname = "*";
  auto p = pattern::compile(*i);
  EXPECT_TRUE(p) << text << ": " << p.error().message;
  return *p;
}

TEST(UrlPattern, ConstructorStringSplitsComponents) {
  auto i = parse_constructor_string("https://app.example/*");
  ASSERT_TRUE(i);
  EXPECT_EQ(i->protocol, "https");
  EXPECT_EQ(i->hostname, "app.example");
  EXPECT_EQ(i->port, "");
  EXPECT_EQ(i->pathname, "/*");
  EXPECT_FALSE(i->search);
  EXPECT_FALSE(i->hash);
  EXPECT_FALSE(i->username);

  auto bare = parse_constructor_string("https://app.example");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->hostname, "app.example");
  EXPECT_FALSE(bare->pathname);
}

TEST(UrlPattern, AccessPatternsMatchTheHostedOriginOnly) {
  const pattern patterns[] = {compile_remote("https://app.example"), compile_remote("https://app.example/*")};
  struct {
    const char* url;
    bool expected;
  } cases[] = {
      {"https://app.example/", true},          {"https://app.example", true},
      {"https://app.example/a/b?c=d#e", true}, {"https://APP.example:443/x", true},
      {"http://app.example/", false},          {"https://app.example:8443/", false},
      {"https://sub.app.example/", false},     {"https://app.example.evil/", false},
      {"https://user@app.example/", true},
  };
  for (const auto& p : patterns) {
    for (const auto& c : cases) {
      auto u = url::parse(c.url);
      ASSERT_TRUE(u) << c.url;
      EXPECT_EQ(p.test(*u), c.expected) << c.url;
      EXPECT_EQ(p.test(std::string_view(c.url)), c.expected) << c.url;
    }
  }
}

TEST(UrlPattern, ExecReportsGroups) {
  auto p = pattern::create("/books/:id(\\d+){/:section}?", "https://example.com");
  ASSERT_TRUE(p) << p.error().message;
  auto m = p->exec("https://example.com/books/42");
  ASSERT_TRUE(m);
  const auto& groups = m->components[component_index::pathname].groups;
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0], (std::pair<std::string, std::optional<std::string>>{"id", "42"}));
  EXPECT_EQ(groups[1].first, "section");
  EXPECT_FALSE(groups[1].second);
  EXPECT_FALSE(p->exec("https://example.com/books/x"));
  EXPECT_FALSE(p->test("https://example.org/books/42"));
  EXPECT_TRUE(p->has_regexp_groups());
}

TEST(UrlPattern, RegexpClassEscapesKeepTheirEcmaScriptMeaning) {
  struct {
    const char* pathname;
    const char* input;
    bool expected;
  } cases[] = {
      {"/(\\d+)", "/0123456789", true},
      {"/(\\d+)", "/\u0663", false},  // ARABIC-INDIC DIGIT THREE is not \d
      {"/(\\w+)", "/a_Z9", true},
      {"/(\\w+)", "/\u00e9", false},
      {"/([\\w-]+)", "/a-b", true},
      {"/(a\\sb)",
       "/a\x0b"
       "b",
       true},
      {"/(\\S+)", "/ab", true},
  };
  for (const auto& c : cases) {
    init i;
    i.pathname = c.pathname;
    auto p = pattern::compile(i);
    ASSERT_TRUE(p) << c.pathname;
    EXPECT_EQ((*p)[component_index::pathname].test(c.input), c.expected) << c.pathname << " " << c.input;
  }
}

TEST(UrlPattern, IgnoreCaseAppliesToPathSearchAndHash) {
  // ("*?" would make "?" a modifier, so the path ends in a literal.)
  auto p = pattern::create("https://example.com/Foo/Bar?Q=1#H", std::nullopt, true);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->test("https://example.com/foo/BAR?q=1#h"));
  auto wildcard = pattern::create("https://example.com/Foo/*", std::nullopt, true);
  ASSERT_TRUE(wildcard);
  EXPECT_TRUE(wildcard->test("https://example.com/FOO/x"));
  auto strict = pattern::create("https://example.com/Foo/*", std::nullopt, false);
  ASSERT_TRUE(strict);
  EXPECT_FALSE(strict->test("https://example.com/foo/bar"));
}

TEST(UrlPattern, InvalidPatternsFailWithAReason) {
  for (const char* bad : {"https://example.com/(", "https://example.com/:a/:a", "https://example.com/(\\m)",
                          "/relative/without/base", "https://example.com/{a"}) {
    auto p = pattern::create(bad);
    ASSERT_FALSE(p) << bad;
    EXPECT_FALSE(p.error().message.empty()) << bad;
  }
}

TEST(UrlPattern, InitInputsAreCanonicalisedAndRejectASecondBase) {
  init i;
  i.hostname = "example.com";
  i.pathname = "/a b";
  auto p = pattern::compile(i);
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)[component_index::pathname].pattern_string(), "/a%20b");
  i.hostname = "EXAMPLE.com";
  auto t = p->test(i);
  ASSERT_TRUE(t);
  EXPECT_TRUE(*t);
  i.hostname.reset();
  EXPECT_FALSE(p->test(i, "https://example.com"));
}

TEST(UrlPattern, DefaultConstructedPatternMatchesNothing) {
  const pattern empty;
  EXPECT_FALSE(empty.test(*url::parse("https://example.com/")));
  EXPECT_FALSE(empty.exec("https://example.com/"));
  EXPECT_EQ(empty[component_index::pathname].pattern_string(), "");
}

}  // namespace
}  // namespace korvandel::url_pattern
