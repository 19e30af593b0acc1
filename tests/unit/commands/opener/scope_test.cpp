// The opener's scope rules: deny before allow, application conditions, whole-string
// case-sensitive globs where "*" crosses "/".
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/acl/authority.hpp"
#include "bridge/acl/resolved_table.hpp"
#include "commands/opener/scope.hpp"

namespace korvandel::commands::opener {
namespace {

using json = nlohmann::json;

// Runs JSON through the real conversion. A failure is reported with the offending value, and an
// empty entry is returned so that the test can go on without dereferencing an error.
scope_entry entry(const json& value) {
  auto converted = to_scope_entry(value);
  EXPECT_TRUE(converted.has_value()) << value.dump();
  return converted ? *converted : scope_entry{};
}

// Builds the opener's set-wide scope from the shipped table by way of the authority, so the first
// test covers the table's JSON texts and their conversion as well as the matching.
scope shipped_scope() {
  auto made = acl::authority::create(acl::shipped_table());
  EXPECT_TRUE(made.has_value());
  auto global = made->global_scope<scope_entry>("opener", to_scope_entry);
  EXPECT_TRUE(global.has_value());
  return global ? *global : scope{};
}

TEST(OpenerScope, ShippedTableAllowsTheFourSchemesOnlyWithTheDefaultApplication) {
  const scope s = shipped_scope();
  ASSERT_EQ(s.allow.size(), 4u);
  EXPECT_TRUE(s.deny.empty());

  struct row {
    std::string url;
    std::optional<std::string> with;
    bool allowed;
  };
  // The last three rows differ from an allowed one only in `with`: even an empty string counts as
  // a named application, and just nullopt selects the default one.
  const std::vector<row> rows{
      {"https://example.com/a/b/c?q=1&r=%20#top", std::nullopt, true},  // "*" crosses "/"
      {"http://example.com", std::nullopt, true},
      {"mailto:someone@example.com?subject=Hi", std::nullopt, true},
      {"tel:+4930123456", std::nullopt, true},
      {"HTTPS://example.com/", std::nullopt, false},  // case-sensitive
      {"Mailto:someone@example.com", std::nullopt, false},
      {"file:///etc/passwd", std::nullopt, false},
      {"javascript:alert(1)", std::nullopt, false},
      {"-https://example.com", std::nullopt, false},  // whole string: no prefix slack
      {" https://example.com", std::nullopt, false},
      {"https:/example.com", std::nullopt, false},
      {"https://example.com", std::string("firefox"), false},  // any `with` is refused
      {"https://example.com", std::string("inAppBrowser"), false},
      {"https://example.com", std::string(""), false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(url_allowed(s, r.url, r.with), r.allowed) << r.url << " with " << r.with.value_or("(none)");
  }
}

TEST(OpenerScope, DenyWinsOverAllowAndConditionsSelectEntries) {
  scope s;
  // The three values of "app" differ: true accepts any application or none, a string accepts that
  // one name, and false accepts nothing, which leaves the tel entry without effect.
  s.allow = {entry({{"url", "https://*"}, {"app", true}}), entry({{"url", "mailto:*"}, {"app", "thunderbird"}}),
             entry({{"url", "tel:*"}, {"app", false}})};
  // With "app" left out, the first denial covers only calls without `with`; the second covers only
  // firefox.
  s.deny = {entry({{"url", "https://private.example/*"}}), entry({{"url", "https://*.bad/*"}, {"app", "firefox"}})};

  EXPECT_TRUE(url_allowed(s, "https://ok.example/x", std::nullopt));
  EXPECT_TRUE(url_allowed(s, "https://ok.example/x", std::string("anything")));
  // The default-condition denial holds only without `with`.
  EXPECT_FALSE(url_allowed(s, "https://private.example/x", std::nullopt));
  // The denial's condition does not fit a call with firefox, so the entry is passed over and the
  // general https entry decides.
  EXPECT_TRUE(url_allowed(s, "https://private.example/x", std::string("firefox")));
  // A named denial holds only for that name.
  EXPECT_FALSE(url_allowed(s, "https://x.bad/y", std::string("firefox")));
  // The pattern matches but the name does not, so this falls through to the https entry too.
  EXPECT_TRUE(url_allowed(s, "https://x.bad/y", std::string("chromium")));
  // A named allow entry needs exactly that name.
  EXPECT_TRUE(url_allowed(s, "mailto:a@b", std::string("thunderbird")));
  // Application names are compared exactly, including case.
  EXPECT_FALSE(url_allowed(s, "mailto:a@b", std::string("Thunderbird")));
  EXPECT_FALSE(url_allowed(s, "mailto:a@b", std::nullopt));
  // "allow none" never matches.
  EXPECT_FALSE(url_allowed(s, "tel:1", std::nullopt));
  // Naming an application does not help either; both forms of the call are refused.
  EXPECT_FALSE(url_allowed(s, "tel:1", std::string("x")));
}

TEST(OpenerScope, UrlAndPathEntriesNeverCross) {
  scope s;
  // A bare "*" would match the URL's text, so the refusal below can come only from the kind of
  // entry.
  s.allow = {entry({{"path", "*"}, {"app", true}})};
  EXPECT_FALSE(url_allowed(s, "https://example.com", std::nullopt));
  EXPECT_TRUE(path_allowed(s, "/home/u/file.txt", std::nullopt));

  s.allow = {entry({{"url", "*"}, {"app", true}})};
  EXPECT_FALSE(path_allowed(s, "/home/u/file.txt", std::nullopt));
}

TEST(OpenerScope, ConversionRefusesMalformedEntries) {
  // In order: null, a bare string, neither url nor path, a url that is not a string, both keys at
  // once, and an app that is neither boolean nor string. Exactly one of url and path is required.
  for (const json& bad : {json(nullptr), json("https://*"), json::object(), json({{"url", 1}}),
                          json({{"url", "a"}, {"path", "b"}}), json({{"url", "a"}, {"app", 3}})}) {
    EXPECT_FALSE(to_scope_entry(bad).has_value()) << bad.dump();
  }
  // A null app is accepted and means the same as leaving it out: the entry applies to the default
  // application only.
  const scope_entry none = entry({{"url", "x"}, {"app", nullptr}});
  EXPECT_EQ(none.application.type, application_condition::kind::default_only);
}

TEST(OpenerScope, RefusalTexts) {
  EXPECT_EQ(url_refusal("file:///etc", std::nullopt), "Not allowed to open url file:///etc");
  // The " with" part appears only when an application was named.
  EXPECT_EQ(url_refusal("https://a", std::string("firefox")), "Not allowed to open url https://a with firefox");
  EXPECT_EQ(path_refusal("/tmp/x", std::string("gimp")), "Not allowed to open path /tmp/x with gimp");
}

}  // namespace
}  // namespace korvandel::commands::opener
