// Parsers that take page-controlled text must fail cleanly on anything: every prefix of
// every conformance input, parsed alone and against bases (run under the sanitizers).
#include <gtest/gtest.h>

#include "support/url.hpp"
#include "support/url_pattern.hpp"
#include "wpt_json.hpp"

namespace korvandel::url {
namespace {

TEST(UrlRobustness, EveryPrefixOfEveryInputParsesOrFails) {
  const auto bases = {*parse("http://example.org/foo/bar"), *parse("sc:x"), *parse("file:///C:/a/b")};
  std::size_t parsed = 0;
  for (const auto& c : testing::load_wpt("urltestdata.json")) {
    if (!c.is_object()) continue;
    const auto input = c["input"].get<std::string>();
    for (std::size_t n = 0; n <= input.size(); ++n) {
      const auto prefix = std::string_view(input).substr(0, n);
      if (auto u = parse(prefix)) {
        ++parsed;
        // A parsed URL serialises to text that parses to itself.
        auto again = parse(u->href());
        ASSERT_TRUE(again) << u->href();
        EXPECT_EQ(again->href(), u->href());
      }
      for (const auto& base : bases) {
        if (auto u = parse(prefix, &base)) (void)u->origin();
      }
    }
  }
  EXPECT_GT(parsed, 0u);
}

TEST(UrlRobustness, EveryPrefixOfEveryPatternCompilesOrFails) {
  for (const auto& c : testing::load_wpt("urlpatterntestdata.json")) {
    if (!c.is_object() || c["pattern"].empty() || !c["pattern"][0].is_string()) continue;
    const auto text = c["pattern"][0].get<std::string>();
    for (std::size_t n = 0; n <= text.size(); ++n) {
      auto p = url_pattern::pattern::create(std::string_view(text).substr(0, n), "https://example.com/a/b");
      if (p) (void)p->exec("https://example.com/a/b?c#d");
    }
  }
}

}  // namespace
}  // namespace korvandel::url
