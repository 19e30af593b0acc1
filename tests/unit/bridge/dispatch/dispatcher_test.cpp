// The dispatcher: invoke key, access-required rule, command-set lookup, the refusal texts,
// and one answer per request whether the command runs inline or on the worker pool.
#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "bridge/args/arguments.hpp"
#include "tests/unit/bridge/dispatch/dispatch_fixture.hpp"

namespace korvandel::testing {
namespace {

using json = nlohmann::json;

// A JSON string comes back without its quotes, other JSON as its dump, and bytes as a marker, so a
// mismatch always prints something readable.
std::string text_of(const bridge::answer& a) {
  const auto* value = std::get_if<json>(&a.value);
  return value && value->is_string() ? value->get<std::string>() : (value ? value->dump() : "<bytes>");
}

// Registers four command sets that between them cover the dispatch paths: synchronous handlers
// that record their call, an asynchronous one that counts its runs, a set with no commands, and
// the channel fetch that returns bytes. The handlers capture the fixture, so it must outlive work
// on the pool.
struct DispatcherTest : ::testing::Test {
  dispatch_app app;
  answers got;
  std::vector<app::call> calls;  // what the synchronous handlers were given
  // Atomic because the handler increments it on a worker thread while the test reads it.
  std::atomic<int> async_runs{0};

  DispatcherTest() {
    app::command_set clipboard;
    clipboard.name = "clipboard-manager";
    clipboard.commands.push_back({"write_text", app::execution::synchronous, [this](const app::call& c) {
                                    calls.push_back(c);
                                    auto text = bridge::args::required<std::string>(c, "text", bridge::args::to_string);
                                    // The argument error is passed on unchanged and becomes the
                                    // text the page receives.
                                    if (!text) return result<app::reply>(unexpected(text.error()));
                                    return result<app::reply>(json(nullptr));
                                  }});
    clipboard.commands.push_back({"read_text", app::execution::synchronous, [this](const app::call& c) {
                                    calls.push_back(c);
                                    return result<app::reply>(json("clipboard contents"));
                                  }});
    app.state->commands.add(clipboard);

    app::command_set event;
    event.name = "event";
    event.commands.push_back({"listen", app::execution::asynchronous, [this](const app::call&) {
                                ++async_runs;
                                return result<app::reply>(json(7));
                              }});
    app.state->commands.add(event);

    app::command_set window;  // grants exist for it, commands do not
    window.name = "window";
    app.state->commands.add(window);

    app::command_set channel;
    channel.name = "__ORBEL_CHANNEL__";
    channel.commands.push_back({"fetch", app::execution::synchronous, [](const app::call&) {
                                  return result<app::reply>(app::bytes{1, 2, 3});
                                }});
    app.state->commands.add(channel);
  }

  std::vector<bridge::answer> send(bridge::invoke_request r, const std::string& window = "main") {
    // The dispatcher is a temporary that is gone after this statement, so an asynchronous command
    // must be able to finish without it.
    app.dispatcher().dispatch(std::move(r), window, window, got.responder());
    return got.wait(1);
  }
};

TEST_F(DispatcherTest, WrongKeyIsDroppedWithoutAnswerAndTheExpectedKeyIsWrittenNowhere) {
  // The wrong keys are an empty one, one a character short, one a character long, and one that
  // differs only in the case of its first letter.
  const std::array<std::string, 4> wrong{"", "abcdefghij012345678", "abcdefghij0123456789x", "Abcdefghij0123456789"};
  for (const auto& key : wrong) {
    app.dispatcher().dispatch(request("plugin:clipboard-manager|write_text", hosted + "/", key, {{"text", "x"}}),
                              "main", "main", got.responder());
  }
  // now() is used because no answer is expected; wait(1) would sit out its whole 20-second limit.
  EXPECT_TRUE(got.now().empty());
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(app.log.size(), wrong.size());
  for (const auto& line : app.log) {
    EXPECT_EQ(line, "a request with a wrong invoke key was dropped: plugin:clipboard-manager|write_text\n");
    EXPECT_EQ(line.find(test_key), std::string::npos);
  }

  // The default log is standard error; the key is not there either.
  ::testing::internal::CaptureStderr();
  bridge::dispatcher(app.handle(), test_key, shipped_authority())
      .dispatch(request("plugin:event|listen", hosted + "/", "wrong"), "main", "main", got.responder());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "a request with a wrong invoke key was dropped: plugin:event|listen\n");
  EXPECT_TRUE(got.now().empty());
}

TEST_F(DispatcherTest, SameKeyComparesWholeTexts) {
  EXPECT_TRUE(bridge::same_key(test_key, test_key));
  EXPECT_FALSE(bridge::same_key(test_key, test_key.substr(0, 19)));
  EXPECT_FALSE(bridge::same_key("", test_key));
  // Two empty keys count as equal: same_key only compares and does not reject an empty key.
  EXPECT_TRUE(bridge::same_key("", ""));
}

TEST_F(DispatcherTest, RefusalTexts) {
  struct row {
    std::string command, origin, window, expected;
  };
  // Same host as the hosted origin with another scheme, which shows that a grant covers the scheme
  // too.
  const std::string http = "http://" + std::string(KORVANDEL_TEST_ORIGIN_HOST) + "/";
  // Access is decided before lookup. plugin:process|exit has no registered set here, yet it reads
  // as not allowed; only a granted name gets as far as "plugin tray not found" or "Command title
  // not found".
  const std::vector<row> rows{
      // Not granted to the hosted origin at all.
      {"plugin:clipboard-manager|read_text", hosted + "/", "main",
       "Command plugin:clipboard-manager|read_text not allowed by ACL"},
      {"plugin:process|exit", hosted + "/", "main", "Command plugin:process|exit not allowed by ACL"},
      {"plugin:opener|open_path", hosted + "/", "main", "Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:updater|check", hosted + "/", "main", "Command plugin:updater|check not allowed by ACL"},
      // Granted, but not to this origin or window.
      {"plugin:clipboard-manager|write_text", http, "main",
       "Command plugin:clipboard-manager|write_text not allowed by ACL"},
      {"plugin:clipboard-manager|write_text", "https://elsewhere.example/", "main",
       "Command plugin:clipboard-manager|write_text not allowed by ACL"},
      {"plugin:clipboard-manager|write_text", hosted + "/", "other",
       "Command plugin:clipboard-manager|write_text not allowed by ACL"},
      // A letter-case twin of a granted key.
      {"plugin:Clipboard-manager|write_text", hosted + "/", "main",
       "Command plugin:Clipboard-manager|write_text not allowed by ACL"},
      // An application command from a remote origin is refused, never "not found".
      {"version", hosted + "/", "main", "Command version not allowed by ACL"},
      // A local page may reach application commands; there are none.
      {"version", "orbel://localhost/index.html", "main", "Command version not found"},
      // Granted, but no such command set is registered.
      {"plugin:tray|new", hosted + "/", "main", "plugin tray not found"},
      // Granted, the set exists, the command does not.
      {"plugin:window|title", hosted + "/", "main", "Command title not found"},
      // Without "|" the name addresses the set with an empty command: not granted here.
      {"plugin:window", hosted + "/", "main", "Command plugin:window not allowed by ACL"},
  };
  for (const auto& r : rows) {
    // Each row needs its own collector, or wait(1) would be satisfied at once by the answer to an
    // earlier row.
    answers one;
    app.dispatcher().dispatch(request(r.command, r.origin), r.window, r.window, one.responder());
    const auto a = one.wait(1);
    ASSERT_EQ(a.size(), 1u) << r.command;
    EXPECT_FALSE(a[0].ok) << r.command;
    EXPECT_EQ(text_of(a[0]), r.expected) << r.command << " from " << r.origin;
  }
  // write_text and read_text are registered and would have recorded a call, so an empty list
  // proves that refusal came before the handler.
  EXPECT_TRUE(calls.empty());
}

TEST_F(DispatcherTest, GrantedSynchronousCommandAnswersOnceInlineWithItsContext) {
  auto a = send(request("plugin:clipboard-manager|write_text", hosted + "/app?x=1#y", test_key, {{"text", "hi"}}));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_TRUE(a[0].ok);
  EXPECT_EQ(std::get<json>(a[0].value), json(nullptr));
  // A synchronous command runs and answers on the thread that called dispatch, here the test's
  // own.
  EXPECT_EQ(got.thread(0), std::this_thread::get_id());
  ASSERT_EQ(calls.size(), 1u);
  const auto& c = calls[0];
  // The handler sees the bare command name; the "plugin:clipboard-manager|" part has been used up
  // by the lookup.
  EXPECT_EQ(c.command, "write_text");
  EXPECT_EQ((std::pair{c.window_label, c.webview_label}), (std::pair<std::string, std::string>{"main", "main"}));
  // The origin handed to the handler is the full page URL, with path, query and fragment, not only
  // scheme and host.
  EXPECT_EQ(c.origin, hosted + "/app?x=1#y");
  ASSERT_TRUE(c.access);
  EXPECT_EQ(c.access->size(), 2u);  // both remote patterns of the hosted origin
}

TEST_F(DispatcherTest, CommandErrorsReachThePageAsStrings) {
  // The empty body does not affect access, so the handler runs and the error comes from
  // args::required inside it.
  auto a = send(request("plugin:clipboard-manager|write_text", hosted + "/", test_key, json::object()));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_FALSE(a[0].ok);
  EXPECT_EQ(text_of(a[0]),
            "invalid args `text` for command `write_text`: command write_text missing required key text");
}

TEST_F(DispatcherTest, ArgumentsRefusedByTheIntakeAreAnsweredOnlyWithTheRightKey) {
  // Builds a request that carries a refusal from the intake; apart from the key, it would be
  // granted and run.
  auto refused = [](std::string key) {
    auto r = request("plugin:clipboard-manager|write_text", hosted + "/", std::move(key));
    r.refusal = "nested too deeply";
    return r;
  };
  // The wrong key goes first and shares the collector with the right one, so an answer to it would
  // show up as a second entry in the size check below.
  app.dispatcher().dispatch(refused("wrong"), "main", "main", got.responder());
  auto a = send(refused(test_key));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_FALSE(a[0].ok);
  EXPECT_EQ(text_of(a[0]), "nested too deeply");
  EXPECT_TRUE(calls.empty());  // no command saw it
}

TEST_F(DispatcherTest, AsynchronousCommandAnswersOnceFromTheWorkerPool) {
  app.dispatcher().dispatch(request("plugin:event|listen"), "main", "main", got.responder());
  auto a = got.wait(1);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_TRUE(a[0].ok);
  EXPECT_EQ(std::get<json>(a[0].value), json(7));
  // The answer is recorded on the thread that gave it, so a different id shows that the handler
  // did not run inline.
  EXPECT_NE(got.thread(0), std::this_thread::get_id());
  // The handler counts before it returns and the answer follows its return, so after wait the
  // count already includes this run.
  EXPECT_EQ(async_runs.load(), 1);
}

TEST_F(DispatcherTest, ChannelFetchNeedsNoAccessEntry) {
  for (const std::string& origin : {hosted + "/", std::string("https://elsewhere.example/")}) {
    answers one;
    // For write_text, this window and the foreign origin are each grounds for refusal in
    // RefusalTexts; the fetch is answered in spite of both.
    app.dispatcher().dispatch(request("plugin:__ORBEL_CHANNEL__|fetch", origin), "other", "other", one.responder());
    auto a = one.wait(1);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_TRUE(a[0].ok) << origin;
    EXPECT_EQ(std::get<app::bytes>(a[0].value), (app::bytes{1, 2, 3}));
  }
}

TEST_F(DispatcherTest, WithoutACapabilityTableNothingIsGranted) {
  // AsynchronousCommandAnswersOnceFromTheWorkerPool sends this same request under the shipped
  // table and gets an answer, so the missing table is the only cause of the refusal.
  app.dispatcher(nullptr).dispatch(request("plugin:event|listen"), "main", "main", got.responder());
  auto a = got.wait(1);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(text_of(a[0]), "Command plugin:event|listen not allowed by ACL");
}

// Command names the shipped table never grants, checked against a small table of its own.
constexpr std::array<std::string_view, 1> main_only{"main"};
constexpr std::array<acl::resolved_entry, 1> local_main{
    acl::resolved_entry{acl::context_kind::local, {}, main_only, {}, std::nullopt}};
// Keys are whole command texts. Access is matched on the full string, extra piece included, before
// it is split at "|".
constexpr std::array<acl::command_entries, 2> odd_keys{
    acl::command_entries{"plugin:window", local_main},
    acl::command_entries{"plugin:window|title|ignored", local_main},
};

TEST_F(DispatcherTest, EmptyAndExtraCommandPieces) {
  static const acl::resolved_table table{odd_keys, {}, {}, {}, false};
  auto made = acl::authority::create(table);
  ASSERT_TRUE(made);
  auto authority = std::make_shared<const acl::authority>(std::move(*made));
  app::command_set window;
  window.name = "window";
  window.commands.push_back({"title", app::execution::synchronous, [this](const app::call& c) {
                               calls.push_back(c);
                               return result<app::reply>(json("Korvandel"));
                             }});
  // The fixture has already added an empty set under the name "window"; adding it again with a
  // title command makes title reachable.
  app.state->commands.add(window);

  answers empty, extra;
  // With no "|" the set name is window and the command piece is empty. The set is found, but no
  // command has an empty name.
  app.dispatcher(authority).dispatch(request("plugin:window", "orbel://localhost/"), "main", "main", empty.responder());
  app.dispatcher(authority).dispatch(request("plugin:window|title|ignored", "orbel://localhost/"), "main", "main",
                                     extra.responder());
  ASSERT_EQ(empty.wait(1).size(), 1u);
  // The two spaces are intended: the empty command name stands between them.
  EXPECT_EQ(text_of(empty.now()[0]), "Command  not found");
  ASSERT_EQ(extra.wait(1).size(), 1u);
  // The text splits into window, title and ignored; the third piece plays no part in the lookup,
  // so title runs.
  EXPECT_TRUE(extra.now()[0].ok);
  // One call in all: the request with the empty command reached no handler.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command, "title");
}

}  // namespace
}  // namespace korvandel::testing
