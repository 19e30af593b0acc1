// The access check: origin classification, resolution against the access tables, and
// typed command and global scopes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/acl/authority.hpp"

namespace korvandel::acl {
namespace {

// Set by the build through a macro. The shipped table's remote patterns are expected to name this
// same host, so the tests build their URLs from it.
const std::string host = KORVANDEL_TEST_ORIGIN_HOST;

// Makes an authority over the table the binary carries. ASSERT_TRUE returns without a value and
// cannot be used in a function that returns one, hence EXPECT_TRUE.
authority shipped() {
  auto made = authority::create(shipped_table());
  EXPECT_TRUE(made.has_value()) << made.error().message;
  return std::move(*made);
}

// The remote URL patterns of the entries an access result holds ("" for a local entry).
std::vector<std::string_view> patterns_of(const std::optional<access>& granted) {
  // A refusal gives an empty list, while a local entry gives a list with one empty string, so the
  // two stay distinct when compared. The views borrow their text from the entries, so the table
  // must outlive the list.
  std::vector<std::string_view> out;
  if (granted) {
    for (const auto* e : *granted) out.push_back(e->remote_url);
  }
  return out;
}

TEST(AclOriginClassifier, OwnSchemePagesAreLocalEverythingElseRemote) {
  const origin_classifier classifier({"custom"});
  struct row {
    std::string url;
    bool local;
  };
  const std::vector<row> rows{
      {"orbel://localhost", true},       {"orbel://localhost/index.html?q=1#top", true},
      {"orbel://localhost:8080/", true},                                // same scheme and domain
      {"orbel://elsewhere/", false},     {"custom://anything/", true},  // a scheme a command set owns
      {"https://localhost/", false},     {"https://" + host + "/", false},
      {"ipc://localhost/", false},
  };
  for (const auto& r : rows) {
    const auto o = classifier.classify(r.url);
    EXPECT_EQ(o.local, r.local) << r.url;
    EXPECT_EQ(o.url.has_value(), !r.local) << r.url;  // remote origins keep their URL
  }
  // Text that does not parse as a URL is not local and carries no URL either, so there is nothing
  // for a remote pattern to match.
  const auto junk = classifier.classify("not a url");
  EXPECT_FALSE(junk.local);
  EXPECT_FALSE(junk.url.has_value());
}

TEST(AclShippedAccess, HostedOriginMatchesBothPatternsWhateverThePath) {
  const auto acl = shipped();
  const std::string bare = "https://" + host, any_path = bare + "/*";
  // The lists are compared element by element, so both entries must come back with the bare
  // pattern first. The views point into bare and any_path, which stay alive to the end of the
  // test.
  const std::vector<std::string_view> both{bare, any_path};
  for (const char* suffix : {"", "/", "/app/inbox?folder=2#top", "/a/b/c", "/?", "/#x"}) {
    const auto granted =
        acl.resolve("plugin:clipboard-manager|write_text", "main", "main", acl.classify("https://" + host + suffix));
    EXPECT_EQ(patterns_of(granted), both) << suffix;
  }
}

TEST(AclShippedAccess, OwnSchemePagesAreGrantedThroughTheLocalEntryOnly) {
  const auto acl = shipped();
  const auto granted = acl.resolve("plugin:process|restart", "main", "main", acl.classify("orbel://localhost/x"));
  ASSERT_TRUE(granted.has_value());
  // The shipped table has one local and two remote entries for each key. A local caller matches
  // neither remote one, which leaves one entry out of three.
  ASSERT_EQ(granted->size(), 1u);
  EXPECT_EQ((*granted)[0]->context, context_kind::local);
}

TEST(AclShippedAccess, RefusesUngrantedKeysOtherOriginsAndOtherWindows) {
  const auto acl = shipped();
  const auto hosted = acl.classify("https://" + host + "/");
  // Keys are compared exactly: another case in the plugin or command part, a trailing space or a
  // missing plugin prefix makes a different key. The remaining commands are left out of the
  // granted list.
  for (const char* key :
       {"plugin:clipboard-manager|read_text", "plugin:opener|open_path", "plugin:process|exit", "plugin:updater|check",
        "plugin:updater|download", "plugin:updater|install", "plugin:updater|download_and_install",
        "plugin:window|set_title", "plugin:Clipboard-manager|write_text", "plugin:clipboard-manager|Write_text",
        "plugin:clipboard-manager|write_text ", "write_text", ""}) {
    EXPECT_FALSE(acl.resolve(key, "main", "main", hosted).has_value()) << key;
  }
  const std::string key = "plugin:clipboard-manager|write_text";
  // The shipped entries name the window main and no webviews, so the webview label main does not
  // help a caller whose window is other. Labels are case sensitive, so Main fails as well.
  EXPECT_FALSE(acl.resolve(key, "other", "main", hosted).has_value());
  EXPECT_FALSE(acl.resolve(key, "Main", "main", hosted).has_value());
  // The scheme and the whole host must agree. The right host under http, in the path of another
  // site, or as the front part of a longer domain does not match.
  for (const std::string& url :
       std::vector<std::string>{"http://" + host + "/", "https://evil.example/", "https://evil.example/" + host,
                                "https://" + host + ".evil.example/", "not a url", ""}) {
    EXPECT_FALSE(acl.resolve(key, "main", "main", acl.classify(url)).has_value()) << url;
  }
  // Tray commands are granted although no tray command set exists: dispatch refuses them.
  EXPECT_TRUE(acl.resolve("plugin:tray|new", "main", "main", hosted).has_value());
}

// A table for one host without a port, with label globs on both sides, a denial and scopes.
constexpr std::string_view main_window[] = {"main"};
// The star may stand for nothing, so this covers tool- as well as tool-1.
constexpr std::string_view tool_windows[] = {"tool-*"};
// The question mark stands for exactly one character: panel-a matches and panel-ab does not.
constexpr std::string_view panel_views[] = {"panel-?"};
// The same pair of patterns as in the shipped table, bare and with a path wildcard, so a matching
// origin yields two entries.
constexpr resolved_entry hosted_entries[] = {
    {context_kind::remote, "https://app.example", main_window, {}, std::nullopt},
    {context_kind::remote, "https://app.example/*", main_window, {}, std::nullopt},
};
// Names both window and webview labels; a match in either list is enough.
constexpr resolved_entry glob_entries[] = {
    {context_kind::remote, "https://app.example/*", tool_windows, panel_views, std::nullopt},
};
// Both entries match the same local caller, so their scopes 7 and 8 are joined when the command
// scope is read.
constexpr resolved_entry scoped_entries[] = {
    {context_kind::local, {}, main_window, {}, std::uint64_t{7}},
    {context_kind::local, {}, main_window, {}, std::uint64_t{8}},
};
// fixture_scopes has no row for id 9. The access check still passes, and the error appears only
// when the command scope is read.
constexpr resolved_entry dangling_entries[] = {
    {context_kind::local, {}, main_window, {}, std::uint64_t{9}},
};
constexpr resolved_entry remote_denial[] = {
    {context_kind::remote, "https://app.example/*", main_window, {}, std::nullopt},
};
constexpr resolved_entry local_denial[] = {
    {context_kind::local, {}, main_window, {}, std::nullopt},
};
// The rows are not in byte order, unlike the shipped table, so lookups have to work without it.
constexpr command_entries fixture_allowed[] = {
    {"plugin:demo|denied_remote", hosted_entries}, {"plugin:demo|denied_local", hosted_entries},
    {"plugin:demo|globbed", glob_entries},         {"plugin:demo|hosted", hosted_entries},
    {"plugin:demo|scoped", scoped_entries},        {"plugin:demo|dangling", dangling_entries},
};
constexpr command_entries fixture_denied[] = {
    {"plugin:demo|denied_remote", remote_denial},
    {"plugin:demo|denied_local", local_denial},
};
constexpr std::string_view scope_7_allow[] = {R"({"url":"https://a/*"})", R"({"url":"https://b/*"})"};
constexpr std::string_view scope_7_deny[] = {R"({"url":"https://a/private"})"};
constexpr std::string_view scope_8_allow[] = {R"({"url":"mailto:*"})"};
// Valid JSON, so the authority can be made, but it has no url key and fails later, when
// to_url_entry converts it.
constexpr std::string_view broken_allow[] = {R"({"path":"/tmp"})"};
constexpr command_scope fixture_scopes[] = {
    {7, {scope_7_allow, scope_7_deny}},
    {8, {scope_8_allow, {}}},
};
// Global scopes are found by name, not by an id in a resolved entry, so no access result is needed
// to read them.
constexpr global_scope fixture_globals[] = {
    {"demo", {scope_8_allow, scope_7_deny}},
    {"broken", {broken_allow, {}}},
};
constexpr resolved_table fixture{fixture_allowed, fixture_denied, fixture_scopes, fixture_globals, false};

authority fixture_authority() {
  auto made = authority::create(fixture);
  EXPECT_TRUE(made.has_value()) << made.error().message;
  return std::move(*made);
}

TEST(AclAccess, SameHostOverOtherSchemePortOrSubdomainDoesNotMatch) {
  const auto acl = fixture_authority();
  struct row {
    const char* url;
    std::size_t entries;
  };
  for (const row& r : std::vector<row>{{"https://app.example/", 2},
                                       {"https://app.example", 2},
                                       {"https://app.example/deep/path?x=1#y", 2},
                                       {"https://app.example:443/", 2},  // the default port is no port
                                       {"https://APP.example/", 2},      // hosts are compared as parsed
                                       {"http://app.example/", 0},
                                       {"https://app.example:8443/", 0},
                                       {"https://www.app.example/", 0},
                                       {"https://app.example.net/", 0},
                                       {"wss://app.example/", 0}}) {
    const auto granted = acl.resolve("plugin:demo|hosted", "main", "main", acl.classify(r.url));
    // A refusal has no value and is counted as zero entries; a match counts both hosted entries.
    EXPECT_EQ(granted ? granted->size() : 0u, r.entries) << r.url;
  }
}

TEST(AclAccess, WindowOrWebviewGlobSuffices) {
  const auto acl = fixture_authority();
  const auto from = acl.classify("https://app.example/");
  struct row {
    const char* window;
    const char* webview;
    bool granted;
  };
  // tool-1 passes through the window list although its webview is main, and panel-a through the
  // webview list although its window is main. Matching is case sensitive, so Tool-1 with Panel-a
  // fails on both sides.
  for (const row& r : std::vector<row>{{"tool-1", "main", true},
                                       {"tool-", "main", true},
                                       {"main", "panel-a", true},
                                       {"main", "panel-ab", false},
                                       {"Tool-1", "Panel-a", false},
                                       {"main", "main", false}}) {
    EXPECT_EQ(acl.resolve("plugin:demo|globbed", r.window, r.webview, from).has_value(), r.granted)
        << r.window << " / " << r.webview;
  }
}

TEST(AclAccess, DenialRefusesOnlyWhenItsContextMatches) {
  const auto acl = fixture_authority();
  const auto hosted = acl.classify("https://app.example/");
  // hosted_entries would allow this key for the same caller, so the refusal comes from the denial.
  EXPECT_FALSE(acl.resolve("plugin:demo|denied_remote", "main", "main", hosted).has_value());
  // A denial for local pages does not touch a remote caller, even from another window.
  EXPECT_TRUE(acl.resolve("plugin:demo|denied_local", "main", "main", hosted).has_value());
  EXPECT_FALSE(acl.resolve("plugin:demo|denied_local", "main", "main", acl.classify("orbel://localhost/")));
}

// A launch keeps its last answers: asked again, in any order and past what it keeps, every
// caller still gets the answer of an authority asked for the first time.
TEST(AclAccess, RepeatedChecksGiveEachCallerItsOwnAnswer) {
  const auto acl = fixture_authority();
  const char* urls[] = {"https://app.example/", "https://app.example:8443/", "orbel://localhost/", "not a url",
                        "https://www.app.example/"};
  const char* labels[] = {"main", "tool-1", "panel-a"};
  const char* keys[] = {"plugin:demo|hosted",       "plugin:demo|globbed", "plugin:demo|denied_remote",
                        "plugin:demo|denied_local", "plugin:demo|scoped",  "plugin:demo|absent"};
  // A pass makes 5 x 3 x 6 = 90 checks. The second and third passes repeat them all on the same
  // authority, and the key changes at every step, so an answer kept for one caller is followed at
  // once by a different question.
  for (int pass = 0; pass < 3; ++pass) {
    for (const char* url : urls) {
      for (const char* window : labels) {
        for (const char* key : keys) {
          // A new authority has answered nothing yet, so its result serves as the reference for
          // the one that is reused.
          const auto fresh = fixture_authority();
          const auto expected = fresh.resolve(key, window, "main", fresh.classify(url));
          const auto from = acl.classify(url);
          EXPECT_EQ(from.local, fresh.classify(url).local) << url;
          EXPECT_EQ(patterns_of(acl.resolve(key, window, "main", from)), patterns_of(expected))
              << pass << " " << url << " " << window << " " << key;
        }
      }
    }
  }
}

struct url_entry {
  std::string url;
};

// Shared by all tests in the process, so a test that checks the count must reset it first.
int url_conversions = 0;

result<url_entry> to_url_entry(const nlohmann::json& value) {
  ++url_conversions;
  // The order of the checks matters: value is const, and operator[] on a const object requires the
  // key to exist, so contains has to come first.
  if (!value.is_object() || !value.contains("url") || !value["url"].is_string()) {
    return fail("expected an object with a string `url`");
  }
  return url_entry{value["url"].get<std::string>()};
}

std::vector<std::string> urls(const std::vector<url_entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.url);
  return out;
}

TEST(AclScopes, CommandScopeConcatenatesMatchingEntriesAndConvertsOnce) {
  const auto acl = fixture_authority();
  const auto granted = acl.resolve("plugin:demo|scoped", "main", "main", acl.classify("orbel://localhost/"));
  ASSERT_TRUE(granted.has_value());
  url_conversions = 0;
  for (int round = 0; round < 2; ++round) {
    // Reads the scopes of both matching entries in entry order: the two allow values of scope 7,
    // then the one of scope 8. Denials go into a list of their own.
    const auto scope = acl.command_scope<url_entry>(granted, to_url_entry);
    ASSERT_TRUE(scope.has_value()) << scope.error().message;
    EXPECT_EQ(urls(scope->allow), (std::vector<std::string>{"https://a/*", "https://b/*", "mailto:*"}));
    EXPECT_EQ(urls(scope->deny), std::vector<std::string>{"https://a/private"});
  }
  // Scope 7 has two allow values and one deny value, and scope 8 has one allow value, which makes
  // four conversions. Converting again in the second round would give eight.
  EXPECT_EQ(url_conversions, 4);  // kept after the first use

  // Without an access result the scope is empty and not an error.
  const auto none = acl.command_scope<url_entry>(std::nullopt, to_url_entry);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->allow.empty() && none->deny.empty());
}

TEST(AclScopes, DanglingScopeIdAndUnconvertibleValuesFailTheCommand) {
  const auto acl = fixture_authority();
  const auto granted = acl.resolve("plugin:demo|dangling", "main", "main", acl.classify("orbel://localhost/"));
  ASSERT_TRUE(granted.has_value());
  const auto scope = acl.command_scope<url_entry>(granted, to_url_entry);
  ASSERT_FALSE(scope.has_value());
  EXPECT_EQ(scope.error().message, "missing command scope for key 9");

  const auto broken = acl.global_scope<url_entry>("broken", to_url_entry);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().message, "expected an object with a string `url`");
}

struct path_entry {
  std::string text;
};

// Accepts any value and keeps its JSON text, so the values that to_url_entry reads can be read as
// a second type.
result<path_entry> to_path_entry(const nlohmann::json& value) { return path_entry{value.dump()}; }

TEST(AclScopes, GlobalScopesAreTypedPerEntryType) {
  const auto acl = fixture_authority();
  const auto as_urls = acl.global_scope<url_entry>("demo", to_url_entry);
  ASSERT_TRUE(as_urls.has_value());
  EXPECT_EQ(urls(as_urls->allow), std::vector<std::string>{"mailto:*"});
  EXPECT_EQ(urls(as_urls->deny), std::vector<std::string>{"https://a/private"});

  // Asks for the same global scope after it was read as url_entry. Converted values that are kept
  // must be kept per entry type, or this call would receive the wrong ones.
  const auto as_text = acl.global_scope<path_entry>("demo", to_path_entry);
  ASSERT_TRUE(as_text.has_value());
  ASSERT_EQ(as_text->allow.size(), 1u);
  EXPECT_EQ(as_text->allow[0].text, R"({"url":"mailto:*"})");

  // An unknown name gives an empty scope, whereas an unknown command scope id is an error.
  const auto missing = acl.global_scope<url_entry>("nothing-here", to_url_entry);
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(missing->allow.empty() && missing->deny.empty());
}

TEST(AclScopes, ShippedOpenerGlobalScopeInOrder) {
  const auto acl = shipped();
  const auto scope = acl.global_scope<url_entry>("opener", to_url_entry);
  ASSERT_TRUE(scope.has_value());
  EXPECT_EQ(urls(scope->allow), (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(scope->deny.empty());
  const auto app = acl.global_scope<url_entry>(app_acl_scope, to_url_entry);
  ASSERT_TRUE(app.has_value());
  EXPECT_TRUE(app->allow.empty());
}

TEST(AclAccess, MalformedTablesAreRefusedAtStartUp) {
  // The bracket opens an IPv6 host that is never closed, so the pattern does not parse. The arrays
  // are static because a constexpr table may refer only to objects with static storage.
  static constexpr resolved_entry bad_pattern[] = {
      {context_kind::remote, "https://[oops", main_window, {}, std::nullopt}};
  static constexpr command_entries bad_allowed[] = {{"plugin:demo|x", bad_pattern}};
  static constexpr resolved_table bad_table{bad_allowed, {}, {}, {}, false};
  EXPECT_FALSE(authority::create(bad_table).has_value());

  // Broken JSON is refused when the authority is made, while a value of the wrong shape passes
  // there and fails on conversion.
  static constexpr std::string_view not_json[] = {"{url"};
  static constexpr global_scope bad_scope[] = {{"demo", {not_json, {}}}};
  static constexpr resolved_table bad_scopes{{}, {}, {}, bad_scope, false};
  EXPECT_FALSE(authority::create(bad_scopes).has_value());
}

}  // namespace
}  // namespace korvandel::acl
