// The bridge as the shell puts it into a webview: the script list, the "ipc" scheme handler
// and the message handler, run inside the run routine on the fake platform, and the two
// answer encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <tuple>

#include "bridge/webview/preparer.hpp"
#include "shell/command_sets.hpp"
#include "app/run.hpp"
#include "bridge/channels/data_queue.hpp"
#include "bridge/events/registry.hpp"
#include "tests/unit/bridge/dispatch/dispatch_fixture.hpp"

namespace korvandel::testing {
namespace {

using json = nlohmann::json;
using korvandel::platform::header_list;
using korvandel::platform::scheme_request;
using korvandel::platform::scheme_response;

std::string header(const scheme_response& r, const std::string& name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return v;
  }
  return "<none>";
}

std::string body(const scheme_response& r) { return std::string(r.body.begin(), r.body.end()); }

// Holds everything one run of the shell needs. The constructor fills the builder, run() hands the
// builder and the platform to the run routine, and the answers are collected in `responses` for
// the scheme and in the platform's script list for the message channel. Both objects are moved
// away by run(), so a test can call it once.
struct BridgePreparerTest : ::testing::Test {
  std::unique_ptr<fake_platform> owned = std::make_unique<fake_platform>();
  // Must be declared after `owned`, which it reads during initialization. Moving the unique_ptr
  // into the run routine does not move the platform object, so this reference still names the same
  // one afterwards.
  fake_platform& loop = *owned;
  std::shared_ptr<bridge::bridge_launch> launch = std::make_shared<bridge::bridge_launch>();
  std::vector<std::string> log;
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<scheme_response> responses;  // under `mutex`: asynchronous commands answer from workers
  std::optional<app::app_handle> app;      // keeps the application (and its worker pool) alive
  app::builder b;
  std::shared_ptr<bridge::events::registry> listeners = std::make_shared<bridge::events::registry>();
  std::shared_ptr<bridge::channels::data_queue> channel_data = std::make_shared<bridge::channels::data_queue>();

  BridgePreparerTest() {
    // A fixed key replaces a generated one, so that requests can be built with it and the scripts
    // searched for it.
    launch->scripts.invoke_key = test_key;
    launch->scripts.invoke_transport = bridge::invoke_transport_script("linux", test_key);
    launch->os_name = "linux";
    launch->log = [this](const std::string& line) { log.push_back(line); };
    // The same registry goes to the managed state here and to the built-in sets below, so both
    // work on one set of listeners. The channel queue is shared in the same way, which lets a test
    // push data that a fetch command then finds.
    b.managed.manage(listeners);
    b.managed.manage(channel_data);
    b.builtin_sets = shell::builtin_sets(listeners, "linux");
    b.channel_set = shell::channel_set(channel_data);
    b.webview_preparers.push_back(bridge::make_bridge_preparer(launch));
    // This preparer only copies the handle out, so that a test can still ask for the command sets
    // after the loop has ended.
    b.webview_preparers.push_back([this](const app::app_handle& a, auto&) { app.emplace(a); });
  }

  // Waits (bounded) for `n` scheme answers.
  std::vector<scheme_response> wait_responses(std::size_t n) {
    // On a timeout this returns what has arrived so far instead of failing, so the caller has to
    // check the size. The copy is made while the lock is held, because a worker may still be
    // adding answers.
    std::unique_lock lock(mutex);
    answered.wait_for(lock, std::chrono::seconds(20), [&] { return responses.size() >= n; });
    return responses;
  }

  // Runs the shell; `steps` run on the loop after Ready, then the loop quits.
  void run(std::vector<std::function<void(fake_platform&)>> steps) {
    auto document = json::parse(app::embedded_configuration_text());
    // The first window is given the origin that post() sends in its Origin header and that
    // message() uses for its frame address.
    document["app"]["windows"][0]["url"] = hosted + "/";
    auto ctx = app::make_context(document);
    ASSERT_TRUE(ctx) << ctx.error().message;
    // The cast shares ownership of the same authority object and does not copy it.
    ctx->managed.manage(std::const_pointer_cast<acl::authority>(shipped_authority()));
    loop.after_ready = std::move(steps);
    // The quit step is appended last, so the given steps have all been started before the loop is
    // told to end. An answer that comes from a worker may still be outstanding then.
    loop.after_ready.push_back([](fake_platform& f) { f.quit(0); });
    auto code = app::run_application(std::move(b), std::move(*ctx), std::move(owned));
    ASSERT_TRUE(code) << code.error().message;
  }

  // Hands a request to the registered "ipc" scheme handler; answers land in `responses`.
  std::function<void(fake_platform&)> scheme(scheme_request r) {
    // The request is captured by value, because the step runs on the loop long after scheme() has
    // returned.
    return [this, r](fake_platform& f) {
      ASSERT_EQ(f.webviews.size(), 1u);
      const auto& schemes = f.webviews[0].schemes;
      auto ipc = std::find_if(schemes.begin(), schemes.end(), [](const auto& s) { return s.scheme == "ipc"; });
      ASSERT_NE(ipc, schemes.end());
      // This callback may run on a worker thread after the step is over, so it takes the lock
      // before it touches `responses` and then wakes wait_responses().
      ipc->handler(r, [this](scheme_response answer) {
        std::lock_guard lock(mutex);
        responses.push_back(std::move(answer));
        answered.notify_all();
      });
    };
  }

  // `command` goes into the address unchanged, so the caller has to percent-encode it:
  // "plugin%3Aevent%7Cemit" for "plugin:event|emit". Callback 11 stands for success and 12 for
  // failure.
  static scheme_request post(std::string command, std::string key, std::string body_text, std::string label = "main") {
    scheme_request r;
    r.webview_label = std::move(label);
    r.method = "POST";
    r.uri = "ipc://localhost/" + std::move(command);
    r.headers = {{"Content-Type", "application/json"},
                 {"Origin", hosted},
                 {"Orbel-Callback", "11"},
                 {"Orbel-Error", "12"},
                 {"Orbel-Invoke-Key", std::move(key)}};
    r.body.assign(body_text.begin(), body_text.end());
    return r;
  }

  std::function<void(fake_platform&)> message(std::string text, std::string frame = hosted + "/page") {
    return [text, frame](fake_platform& f) { f.webviews[0].on_message("main", text, frame); };
  }

  // The scripts evaluated in "main" that answer callbacks or report on the console.
  [[nodiscard]] std::vector<std::string> answer_scripts() const {
    std::vector<std::string> out;
    // The platform records each evaluated script with its webview label. Only the two prefixes
    // that answer a message are kept, in the order of evaluation, so other scripts cannot disturb
    // the indexes in the tests.
    for (const auto& [label, source] : loop.scripts) {
      if (label == "main" &&
          (source.starts_with("window.__ORBEL_INTERNALS__.runCallback(") || source.starts_with("console.error("))) {
        out.push_back(source);
      }
    }
    return out;
  }
};

TEST_F(BridgePreparerTest, ScriptListCarriesTheKeyOnlyInTheTransportAndTheSetsScriptsAfterTheBridge) {
  run({});
  ASSERT_EQ(loop.webviews.size(), 1u);
  const auto& scripts = loop.webviews[0].scripts;
  ASSERT_GE(scripts.size(), 8u);
  const auto with_key = std::count_if(scripts.begin(), scripts.end(),
                                      [](const auto& s) { return s.source.find(test_key) != s.source.npos; });
  EXPECT_EQ(with_key, 1);
  EXPECT_NE(scripts[2].source.find(test_key), std::string::npos) << "the transport is third";
  EXPECT_TRUE(std::all_of(scripts.begin(), scripts.end(), [](const auto& s) { return s.main_frame_only; }));
  // The command sets' page scripts (path, event, window, webview) follow the bridge init,
  // in registration order, each in a function of its own.
  ASSERT_TRUE(app);
  const auto set_scripts = (*app).commands().page_scripts();
  ASSERT_EQ(set_scripts.size(), 4u);
  for (std::size_t i = 0; i < set_scripts.size(); ++i) {
    // The offset is 5 because the message channel, the marker script, the transport, the window
    // metadata and the bridge init come before the sets. The wrapper must match that of the script
    // list exactly, line break included.
    EXPECT_EQ(scripts[5 + i].source, "(function () { " + set_scripts[i].source + "\n})();") << i;
  }
  // The application's own scheme, then the bridge's.
  std::vector<std::string> schemes;
  for (const auto& s : loop.webviews[0].schemes) schemes.push_back(s.scheme);
  EXPECT_EQ(schemes, (std::vector<std::string>{"orbel", "ipc"}));
  EXPECT_TRUE(loop.webviews[0].on_message);
}

TEST_F(BridgePreparerTest, SchemeAnswersCarryCorsHeadersEveryTime) {
  scheme_request options = post("x", test_key, "");
  options.method = "OPTIONS";
  scheme_request get = post("x", test_key, "");
  get.method = "GET";
  // The first five requests are answered while they are being handed over, so their answers keep
  // the order of the steps. Among them are a label without a webview ("gone") and a body that is
  // cut off after its opening brace.
  run({scheme(options), scheme(get), scheme(post("plugin%3Aevent%7Cemit", test_key, "{}", "gone")),
       scheme(post("plugin%3Aevent%7Cemit", test_key, "{", "main")),
       scheme(post("plugin%3Aclipboard-manager%7Cread_text", test_key, "{}")),
       // The event set's emit runs on the worker pool and answers from there, last.
       scheme(post("plugin%3Aevent%7Cemit", test_key, R"({"event":"greeting","payload":1})"))});
  // The loop may end before the worker has answered the last emit, so the results are read only
  // after waiting for all six.
  const auto r = wait_responses(6);
  ASSERT_EQ(r.size(), 6u);
  // A browser hides a cross-origin response without these headers from the page, so refusals and
  // errors need them just as much as successes do.
  for (const auto& one : r) {
    EXPECT_EQ(header(one, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header(one, "Access-Control-Expose-Headers"), "Orbel-Response");
  }
  EXPECT_EQ(r[0].status, 200);
  EXPECT_EQ(r[1].status, 405);
  EXPECT_EQ((std::pair{r[2].status, body(r[2])}),
            (std::pair<int, std::string>{500, "failed to acquire webview reference"}));
  EXPECT_EQ((std::pair{r[3].status, header(r[3], "Content-Type")}), (std::pair<int, std::string>{500, "text/plain"}));
  // A refusal by the access rules is an answer of the command: a JSON string, marked "error" in
  // the Orbel-Response header. The broken body above it fails earlier and gets plain text with
  // status 500.
  EXPECT_EQ((std::tuple{header(r[4], "Orbel-Response"), body(r[4])}),
            (std::tuple<std::string, std::string>{
                "error", R"("Command plugin:clipboard-manager|read_text not allowed by ACL")"}));
  EXPECT_EQ((std::tuple{r[5].status, header(r[5], "Orbel-Response"), body(r[5])}),
            (std::tuple<int, std::string, std::string>{200, "ok", "null"}));
}

TEST_F(BridgePreparerTest, WrongKeyOnTheSchemeGetsNoAnswer) {
  run({scheme(post("plugin%3Aevent%7Cemit", "not-the-key", R"({"event":"greeting"})"))});
  // Even an error would be an answer, so the list must stay empty. The only trace is the log line,
  // which shows the command name in its decoded form.
  EXPECT_TRUE(responses.empty());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "a request with a wrong invoke key was dropped: plugin:event|emit\n");
}

TEST_F(BridgePreparerTest, MessageChannelAnswersAreRunCallbackScripts) {
  // Builds the text a page posts on the message channel. Here the callback ids, the headers and
  // the key travel inside the JSON, where the scheme carries them as HTTP headers.
  const auto msg = [](std::string cmd, std::string key, json headers = json::object()) {
    return json{{"cmd", cmd},
                {"callback", 21},
                {"error", 22},
                {"payload", json::object()},
                {"options", {{"headers", headers}}},
                {"__ORBEL_INVOKE_KEY__", key}}
        .dump();
  };
  // Channel fetches run inline (no access entry needed), so every answer is in before the
  // loop ends.
  const auto id = channel_data->push(json{{"queued", "it's \\ here"}});
  // The four messages are a refused command, text that is not JSON, a wrong key, and a fetch that
  // names the queued entry by its id in a header.
  run({message(msg("plugin:clipboard-manager|read_text", test_key)), message("not json"),
       message(msg("plugin:__ORBEL_CHANNEL__|fetch", "wrong")),
       message(msg("plugin:__ORBEL_CHANNEL__|fetch", test_key, {{"Orbel-Channel-Id", std::to_string(id)}}))});
  const auto scripts = answer_scripts();
  // Four messages give three scripts, because the one with the wrong key is dropped and leaves
  // only the log line checked at the end.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_EQ(
      scripts[0],
      R"(window.__ORBEL_INTERNALS__.runCallback(22, "Command plugin:clipboard-manager|read_text not allowed by ACL"))");
  // Text that cannot be parsed yields no callback id to answer, so the error goes to the console
  // instead.
  EXPECT_TRUE(scripts[1].starts_with("console.error(\"")) << scripts[1];
  // Success calls 21, where the refusal above called 22. The queued string holds one backslash,
  // which JSON writes as two.
  EXPECT_EQ(scripts[2], R"(window.__ORBEL_INTERNALS__.runCallback(21, {"queued":"it's \\ here"}))");
  EXPECT_EQ(
      log, std::vector<std::string>{"a request with a wrong invoke key was dropped: plugin:__ORBEL_CHANNEL__|fetch\n"});
}

TEST(BridgeAnswers, ChannelRepliesByAnswerKind) {
  struct row {
    bridge::answer answer;
    std::uint32_t callback;
    std::string json;
  };
  // Bytes have no JSON form of their own and become a list of numbers. The long string checks that
  // a large value arrives whole and that the quote and line break at its end are still escaped.
  const std::vector<row> rows{
      {bridge::answer::success(json{{"a", 1}}), 1, R"({"a":1})"},
      {bridge::answer::success(app::bytes{1, 2, 255}), 1, "[1,2,255]"},
      {bridge::answer::failure("no"), 2, R"("no")"},
      {bridge::answer::success(json(std::string(20000, 'x') + "\"\n")), 1,
       '"' + std::string(20000, 'x') + R"(\"\n")"},
  };
  for (const auto& r : rows) {
    // 1 is the success callback and 2 the failure callback, so the id in the reply shows which way
    // the answer went.
    const auto reply = bridge::channel_answer(r.answer, 1, 2);
    EXPECT_EQ(reply.callback, r.callback);
    EXPECT_EQ(reply.json, r.json);
  }
  // A value that cannot be serialized (invalid UTF-8) calls the failure callback instead.
  const auto bad = bridge::channel_answer(bridge::answer::success(json(std::string("\xff"))), 1, 2);
  // The JSON library throws error 316 for a string that is not UTF-8. The answer began as a
  // success, so the reply has to switch to the failure callback and carry the error text as a JSON
  // string.
  EXPECT_EQ(bad.callback, 2u);
  EXPECT_TRUE(bad.json.starts_with("\"[json.exception.type_error.316]")) << bad.json;
}

TEST(BridgeAnswers, SchemeResponsesByAnswerKind) {
  const auto ok = bridge::scheme_answer(bridge::answer::success(json{{"a", 1}}));
  EXPECT_EQ(std::string(ok.body.begin(), ok.body.end()), R"({"a":1})");
  EXPECT_EQ(ok.headers.find("Content-Type").value_or(""), "application/json");
  const auto raw = bridge::scheme_answer(bridge::answer::success(app::bytes{0, 1}));
  // The scheme sends bytes unchanged with a binary content type, unlike the message channel, which
  // has to spell them out as numbers.
  EXPECT_EQ(raw.body, (bridge::raw_bytes{0, 1}));
  EXPECT_EQ(raw.headers.find("Content-Type").value_or(""), "application/octet-stream");
  const auto failed = bridge::scheme_answer(bridge::answer::failure("nope"));
  // The failure text is sent as JSON, quotes included, and the header is what tells the page that
  // it is an error.
  EXPECT_EQ(std::string(failed.body.begin(), failed.body.end()), R"("nope")");
  EXPECT_EQ(failed.headers.find("Orbel-Response").value_or(""), "error");
}

}  // namespace
}  // namespace korvandel::testing
