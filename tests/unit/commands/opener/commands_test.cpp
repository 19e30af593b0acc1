// The opener's commands against the fake platform, with the shipped capability table and
// with a table whose scopes let more through.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "bridge/acl/authority.hpp"
#include "bridge/acl/resolved_table.hpp"
#include "commands/opener/link_click_hook.hpp"
#include "commands/opener/opener_commands.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace korvandel::commands::opener {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Stands in for the desktop: a request is recorded in call order and answered with success. An
// error seen by a test therefore comes from the command itself, and an unchanged list proves that
// a refused call never got as far as the platform.
class opener_platform : public testing::fake_platform {
 public:
  // One element per call, holding the target exactly as the command handed it over.
  std::vector<std::string> opened;
  // One element per call, so a single request for two paths adds one list of two, and a request
  // for no paths still adds an empty list.
  std::vector<std::vector<std::string>> revealed;

  result<void> open_with_default_application(const std::string& target) override {
    opened.push_back(target);
    return {};
  }
  result<void> reveal_in_file_manager(const std::vector<std::string>& paths) override {
    revealed.push_back(paths);
    return {};
  }
};

// A table whose set-wide scope allows every URL and path with any application, and denies
// one URL.
constexpr std::string_view wide_allow[] = {R"({"url":"*","app":true})", R"({"path":"*","app":true})"};
// The explicit app condition matters here as well: a denial without "app" would hold only for
// calls that name no application.
constexpr std::string_view wide_deny[] = {R"({"url":"https://denied.example/*","app":true})"};
constexpr acl::global_scope wide_globals[] = {{"opener", {wide_allow, wide_deny}}};
constexpr acl::resolved_table wide_table{{}, {}, {}, wide_globals, false};

// A table with a command scope (id 5) beside the shipped-like set-wide scope, which also
// denies one host.
constexpr std::string_view command_allow[] = {R"({"url":"ftp://files.example/*"})"};
// Set-wide, just https is allowed. An ftp URL can therefore pass only through the command scope
// above, which is what lets the tests tell the two sources apart.
constexpr std::string_view both_allow[] = {R"({"url":"https://*"})"};
// Lies inside what the command scope allows, so it shows whether a set-wide denial also limits a
// grant's own scope.
constexpr std::string_view both_deny[] = {R"({"url":"ftp://files.example/private/*"})"};
// The 5 is the key that a grant's scope_id refers to; this scope has allow entries and an empty
// deny list.
constexpr acl::command_scope command_scopes[] = {{5, {command_allow, {}}}};
constexpr acl::global_scope both_globals[] = {{"opener", {both_allow, both_deny}}};
constexpr acl::resolved_table both_table{{}, {}, command_scopes, both_globals, false};

// One application state with the recording platform, an authority built from the given table, and
// the opener's command set. Tests call run() and then look at native->opened, native->revealed or
// launched_with. The launcher callback captures this, so an object made with a launcher has to
// stay where it was constructed.
struct opener_app {
  std::shared_ptr<app::app_state> state = std::make_shared<app::app_state>();
  // Borrowed: state->native owns the platform, so this pointer is good for as long as the state
  // keeps it.
  opener_platform* native = nullptr;
  // Pairs of application and target, in that order, filled only when the object was made with a
  // launcher.
  std::vector<std::pair<std::string, std::string>> launched_with;
  app::command_set set;

  explicit opener_app(const acl::resolved_table& table, bool with_launcher = false) {
    auto owned = std::make_unique<opener_platform>();
    // Taken before the move, because owned is null afterwards.
    native = owned.get();
    state->native = std::move(owned);
    auto made = acl::authority::create(table);
    EXPECT_TRUE(made.has_value());
    // The handlers receive nothing but the call, so the table has to reach them through the
    // managed state behind the app handle.
    state->managed.manage(std::make_shared<acl::authority>(std::move(*made)));
    options settings;
    if (with_launcher) {
      // Replaces the start of a named application by a record of it. The platform argument is
      // ignored, so such a call leaves no trace in native->opened.
      settings.launch_with = [this](platform::platform&, const std::string& application, const std::string& target) {
        launched_with.emplace_back(application, target);
        return result<void>{};
      };
    }
    set = command_set(settings);
  }

  // Calls the handler directly, without the bridge's own permission check, so the scope rules are
  // tested alone. Leaving access out means that no grant came with the call, and then only the
  // set-wide scope counts; passing entries adds the command scopes they point to.
  result<app::reply> run(const std::string& command, json body,
                         std::optional<std::vector<const acl::resolved_entry*>> access = std::nullopt) {
    const app::call c{.app = app::app_handle(state),
                      .window_label = "main",
                      .webview_label = "main",
                      .command = command,
                      .body = std::move(body),
                      .headers = {},
                      .origin = "https://app.example/",
                      .access = std::move(access)};
    // The lookup result is dereferenced unchecked, so the command must be one the set contains.
    return set.find(command)->handler(c);
  }
};

// A call that succeeds unexpectedly yields a text no refusal can equal, so the comparison fails
// with a readable message instead of asking a success for its error.
std::string error_of(const result<app::reply>& r) { return r ? std::string("(success)") : r.error().message; }

TEST(OpenerCommands, SetShapeAndHook) {
  const app::command_set with_hook = command_set();
  ASSERT_EQ(with_hook.name, "opener");
  for (const char* name : {"open_url", "reveal_item_in_dir", "open_path"}) {
    // Has to be an assertion that stops the test, since the next line dereferences the same
    // lookup.
    ASSERT_NE(with_hook.find(name), nullptr) << name;
    EXPECT_EQ(with_hook.find(name)->mode, app::execution::asynchronous);
  }
  ASSERT_EQ(with_hook.scripts.size(), 1u);
  EXPECT_EQ(with_hook.scripts[0].source, link_click_hook_js);
  // The default options include the hook, as the set above shows; switching it off leaves the set
  // with no script at all.
  options without_hook;
  without_hook.link_click_hook = false;
  EXPECT_TRUE(command_set(without_hook).scripts.empty());
}

TEST(OpenerCommands, OpenUrlPassesTheUrlExactlyAndRefusesOutsideTheScope) {
  opener_app a(acl::shipped_table());
  // Not parsed or re-encoded: odd escapes, spaces and case stay as sent.
  const std::string url = "https://Example.com/a b/%zz/./../c?q=1&x=%2F#Frag";
  // A null `with` counts as absent. Were it taken as an application name, the shipped entries
  // would refuse the call.
  auto opened = a.run("open_url", {{"url", url}, {"with", nullptr}});
  ASSERT_TRUE(opened.has_value()) << error_of(opened);
  EXPECT_EQ(std::get<json>(*opened), json(nullptr));
  EXPECT_EQ(a.native->opened, std::vector<std::string>{url});

  // Schemes are compared case-sensitively and the URL is not lowercased first, so this one misses
  // the https entry.
  EXPECT_EQ(error_of(a.run("open_url", {{"url", "HTTPS://example.com/"}})),
            "Not allowed to open url HTTPS://example.com/");
  EXPECT_EQ(error_of(a.run("open_url", {{"url", "javascript:alert(1)"}})),
            "Not allowed to open url javascript:alert(1)");
  // The URL alone would pass; naming an application is what gets it refused, and the text then
  // names that application too.
  EXPECT_EQ(error_of(a.run("open_url", {{"url", "https://example.com"}, {"with", "firefox"}})),
            "Not allowed to open url https://example.com with firefox");
  EXPECT_EQ(error_of(a.run("open_url", json::object())),
            "invalid args `url` for command `open_url`: command open_url missing required key url");
  // Still the single URL from the first call: none of the four failures reached the platform.
  EXPECT_EQ(a.native->opened.size(), 1u);
}

TEST(OpenerCommands, WithSelectsTheLauncher) {
  opener_app a(wide_table, true);
  // "inAppBrowser" is a reserved value: although a launcher is set, the URL goes to the platform's
  // default opening. "firefox" on the next line goes to the launcher, so each list ends up with
  // one entry.
  ASSERT_TRUE(a.run("open_url", {{"url", "https://a.example/"}, {"with", "inAppBrowser"}}).has_value());
  ASSERT_TRUE(a.run("open_url", {{"url", "https://a.example/"}, {"with", "firefox"}}).has_value());
  EXPECT_EQ(a.native->opened, std::vector<std::string>{"https://a.example/"});
  ASSERT_EQ(a.launched_with.size(), 1u);
  EXPECT_EQ(a.launched_with[0], std::make_pair(std::string("firefox"), std::string("https://a.example/")));
  // The deny entry wins over the allow-everything entry.
  EXPECT_EQ(error_of(a.run("open_url", {{"url", "https://denied.example/x"}})),
            "Not allowed to open url https://denied.example/x");

  // The scope check passes here as well, so the error arises later, when a named application is
  // wanted and no launch_with was supplied.
  opener_app no_launcher(wide_table);
  EXPECT_EQ(error_of(no_launcher.run("open_url", {{"url", "https://a.example/"}, {"with", "firefox"}})),
            "API not supported on the current platform");
}

TEST(OpenerCommands, CommandScopeOfTheGrantJoinsTheSetWideScope) {
  opener_app a(both_table);
  acl::resolved_entry grant;
  grant.scope_id = 5;
  // Holds plain pointers, so grant has to outlive the calls that use it.
  const std::vector<const acl::resolved_entry*> access{&grant};
  // Without the grant, scope 5 is not consulted and the set-wide https entry does not match ftp.
  EXPECT_EQ(error_of(a.run("open_url", {{"url", "ftp://files.example/a"}})),
            "Not allowed to open url ftp://files.example/a");
  ASSERT_TRUE(a.run("open_url", {{"url", "ftp://files.example/a"}}, access).has_value());
  // Matches the command scope's allow entry and the set-wide denial; the lists are merged before
  // the check, so the denial wins.
  EXPECT_EQ(error_of(a.run("open_url", {{"url", "ftp://files.example/private/b"}}, access)),
            "Not allowed to open url ftp://files.example/private/b");
  // The grant's scope adds to the set-wide one and does not replace it: https is still allowed
  // although scope 5 lists only ftp.
  ASSERT_TRUE(a.run("open_url", {{"url", "https://b.example/"}}, access).has_value());
  EXPECT_EQ(a.native->opened, (std::vector<std::string>{"ftp://files.example/a", "https://b.example/"}));

  acl::resolved_entry dangling;
  // The table has no scope 9. The call fails even though the set-wide scope would allow this URL,
  // so a broken reference is not treated as an empty scope.
  dangling.scope_id = 9;
  EXPECT_EQ(
      error_of(a.run("open_url", {{"url", "https://b.example/"}}, std::vector<const acl::resolved_entry*>{&dangling})),
      "missing command scope for key 9");
}

TEST(OpenerCommands, OpenPathUsesPathEntriesAndNeverStartsWithADash) {
  opener_app shipped(acl::shipped_table());
  // The shipped entries cover URLs only, so a path finds nothing that allows it.
  EXPECT_EQ(error_of(shipped.run("open_path", {{"path", "/etc/passwd"}, {"with", "gedit"}})),
            "Not allowed to open path /etc/passwd with gedit");

  opener_app a(wide_table);
  ASSERT_TRUE(a.run("open_path", {{"path", "/tmp/report.pdf"}}).has_value());
  // A leading dash could be read as an option by the program that receives the path. Prefixing
  // "./" names the same file in the working directory, so "--help" arrives as "./--help".
  ASSERT_TRUE(a.run("open_path", {{"path", "--help"}}).has_value());
  EXPECT_EQ(a.native->opened, (std::vector<std::string>{"/tmp/report.pdf", "./--help"}));
}

// Works on real files, because making a path canonical asks the file system to resolve links and
// check existence.
class reveal_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = fs::temp_directory_path() / ("opener-reveal-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "sub" / "file.txt") << "x";
    fs::create_symlink(dir_ / "sub" / "file.txt", dir_ / "link");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(reveal_test, PathsAreMadeCanonicalAndTheFirstFailureRevealsNothing) {
  opener_app a(acl::shipped_table());
  // Computed rather than written out, since the temporary directory may itself be reached through
  // a link.
  const std::string canonical = fs::canonical(dir_ / "sub" / "file.txt").string();
  const std::string dotted = (dir_ / "sub" / ".." / "sub" / "." / "file.txt").string();
  auto shown = a.run("reveal_item_in_dir", {{"paths", {dotted, (dir_ / "link").string()}}});
  ASSERT_TRUE(shown.has_value()) << error_of(shown);
  ASSERT_EQ(a.native->revealed.size(), 1u);
  // Both inputs name one file, and it is listed twice: the command keeps one result per input and
  // does not drop duplicates.
  EXPECT_EQ(a.native->revealed[0], (std::vector<std::string>{canonical, canonical}));

  auto missing =
      a.run("reveal_item_in_dir", {{"paths", {canonical, (dir_ / "missing").string(), "/also/missing/../x"}}});
  EXPECT_EQ(error_of(missing), "No such file or directory (os error 2)");
  EXPECT_EQ(a.native->revealed.size(), 1u);

  // An empty list is not an error and is still passed on as one call with no paths.
  ASSERT_TRUE(a.run("reveal_item_in_dir", {{"paths", json::array()}}).has_value());
  EXPECT_EQ(a.native->revealed.back(), std::vector<std::string>{});

  // Finding the text at position 0 makes this a prefix check; the wording after it is left open.
  EXPECT_EQ(error_of(a.run("reveal_item_in_dir", {{"paths", "not a list"}})).rfind("invalid args `paths`", 0), 0u);
}

}  // namespace
}  // namespace korvandel::commands::opener
