#include "app/own_scheme.hpp"

#include <gtest/gtest.h>

#include "app/main_window.hpp"

namespace korvandel::app {
namespace {

// No asset is embedded: every request to the application's own scheme is "not found",
// answered at once with an empty body, whatever it asks for.
TEST(OwnScheme, EveryWebviewRegistersItAndEveryRequestIsNotFound) {
  auto entry = read_window_config(nlohmann::json{{"url", "https://example.test/"}});
  ASSERT_TRUE(entry) << entry.error().message;
  auto webview = describe_webview(*entry);
  ASSERT_TRUE(webview) << webview.error().message;
  ASSERT_EQ(webview->schemes.size(), 1u);
  auto& scheme = webview->schemes.front();
  EXPECT_EQ(scheme.scheme, "orbel");

  for (const char* uri : {"orbel://localhost/", "orbel://localhost/index.html", "orbel://other/../x?y#z"}) {
    int answers = 0;
    platform::scheme_response answer;
    scheme.handler({"main", "GET", uri, {}, {}}, [&](platform::scheme_response r) {
      ++answers;
      answer = std::move(r);
    });
    EXPECT_EQ(answers, 1) << uri;
    EXPECT_EQ(answer.status, 404) << uri;
    EXPECT_TRUE(answer.body.empty()) << uri;
  }
}

}  // namespace
}  // namespace korvandel::app
