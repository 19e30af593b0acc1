/*
 * Tests the restart and exit commands inside a complete application run on the fake platform. A
 * process_app registers the process set beside a recorder set, and a test queues a callback in
 * after_ready that invokes a command while the loop is running. run() then returns the exit code,
 * and the recorded events and the relaunch step show what happened and in which order. The last
 * test calls the handlers without a running loop, where the process itself ends, so it uses death
 * tests.
 */
#include "commands/process/process_set.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/app_state.hpp"
#include "app/run.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace korvandel::commands::process {
namespace {

using json = nlohmann::json;
using korvandel::testing::fake_platform;

// Fills in a call from the window and webview "main", with no headers, an empty origin and no
// access entries.
app::call make_call(const app::app_handle& app, std::string command, json body) {
  return app::call{app, "main", "main", std::move(command), app::payload(std::move(body)), {}, "", std::nullopt};
}

// The application running on the fake platform with the process set; a recorder set sees
// the run events, the relaunch step records what was left at that point.
struct process_app {
  std::unique_ptr<fake_platform> owned = std::make_unique<fake_platform>();
  // Keeps the platform reachable after run() has moved owned away; it refers to the object itself,
  // not to the pointer.
  fake_platform& loop = *owned;
  app::command_set process = command_set();
  app::builder b;
  // Empty until the recorder's setup has run, so invoke() may be used only from a callback inside
  // run().
  std::optional<app::app_handle> app;
  std::vector<std::string> events;
  // -1 means that no relaunch took place; 0 means one did, after the resources had been cleared.
  int relaunched_with_resources = -1;

  process_app() {
    app::command_set recorder;
    recorder.name = "recorder";
    recorder.setup = [this](app::app_handle& a, const json&) -> result<void> {
      app.emplace(a);
      return {};
    };
    recorder.on_event = [this](app::app_handle&, const app::run_event& e) {
      if (e.type == app::run_event::kind::exit_requested) events.push_back("exit_requested " + std::to_string(*e.code));
      if (e.type == app::run_event::kind::exit) events.push_back("exit " + std::to_string(*e.code));
    };
    // process is not moved, so the member still has its commands when invoke() looks them up.
    b.add_set(process).add_set(std::move(recorder));
    b.setup = [](app::app_handle& a) -> result<void> {
      // Gives the clean-up something to remove. Without it, a count of 0 at relaunch would prove
      // nothing.
      a.resources().application().add(1, std::make_shared<int>(1));
      return {};
    };
    b.relaunch = [this](const app::app_handle& a) {
      relaunched_with_resources = static_cast<int>(a.resources().application().size());
    };
  }

  result<app::reply> invoke(const std::string& command, json body) {
    return process.find(command)->handler(make_call(*app, command, std::move(body)));
  }

  // Moves the builder and the platform away, so it can be called once per object.
  result<int> run() {
    auto ctx = app::make_context(json::parse(app::embedded_configuration_text()), "");
    EXPECT_TRUE(ctx);
    return app::run_application(std::move(b), std::move(*ctx), std::move(owned));
  }
};

TEST(ProcessCommands, BothRunSynchronouslyInTheIntake) {
  const auto set = command_set();
  EXPECT_EQ(set.name, "process");
  ASSERT_EQ(set.commands.size(), 2u);
  for (const auto& c : set.commands) EXPECT_EQ(c.mode, app::execution::synchronous) << c.name;
}

TEST(ProcessCommands, RestartAnswersNullAtOnceAndRelaunchesAfterCleanUp) {
  // restart takes no arguments: unknown keys are ignored, and even a "code" of 5 does not change
  // the outcome.
  for (const json& body : {json::object(), json{{"unrelated", 1}, {"code", 5}}}) {
    SCOPED_TRACE(body.dump());
    process_app p;
    std::optional<result<app::reply>> answer;
    p.loop.after_ready.push_back([&](fake_platform&) {
      answer = p.invoke("restart", body);
      // The answer comes before the loop has handled the exit request.
      EXPECT_TRUE(p.events.empty());
      EXPECT_TRUE(p.app->restart_requested());
    });
    auto code = p.run();
    ASSERT_TRUE(code);
    // The events carry 2147483647, the largest 32-bit signed value, as the mark of a restart, but
    // the caller of run_application gets 0.
    EXPECT_EQ(*code, 0);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(std::get<json>(**answer), json(nullptr));
    EXPECT_EQ(p.events, (std::vector<std::string>{"exit_requested 2147483647", "exit 2147483647"}));
    // The relaunch step ran and found no resource left, so the clean-up came first.
    EXPECT_EQ(p.relaunched_with_resources, 0);
  }
}

TEST(ProcessCommands, ExitEndsWithTheRequestedCode) {
  process_app p;
  std::optional<result<app::reply>> answer;
  // A negative code is passed on unchanged.
  p.loop.after_ready.push_back([&](fake_platform&) { answer = p.invoke("exit", {{"code", -3}}); });
  auto code = p.run();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, -3);
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(std::get<json>(**answer), json(nullptr));
  EXPECT_EQ(p.events, (std::vector<std::string>{"exit_requested -3", "exit -3"}));
  // Still the initial value: a plain exit does not relaunch.
  EXPECT_EQ(p.relaunched_with_resources, -1);
}

TEST(ProcessCommands, ExitWithoutAUsableCodeFailsAndKeepsRunning) {
  // An empty detail is found in any text, so the last two rows check just the common prefix.
  // 2147483648 is one more than a 32-bit signed integer can hold.
  const std::pair<json, std::string> cases[] = {
      {json::object(), "command exit missing required key code"},
      {json{{"code", "3"}}, "invalid type"},
      {json{{"code", 2147483648LL}}, ""},
      {json{{"code", 1.5}}, ""},
  };
  process_app p;
  p.loop.after_ready.push_back([&](fake_platform&) {
    for (const auto& [body, detail] : cases) {
      SCOPED_TRACE(body.dump());
      auto answer = p.invoke("exit", body);
      ASSERT_FALSE(answer);
      EXPECT_TRUE(answer.error().message.starts_with("invalid args `code` for command `exit`: "))
          << answer.error().message;
      EXPECT_NE(answer.error().message.find(detail), std::string::npos) << answer.error().message;
    }
    // None of the failed calls ended the loop, so the test has to. Quitting this way gives an exit
    // event without an exit request, and a request in the list would mean a bad code had been
    // accepted.
    p.loop.quit(0);
  });
  ASSERT_TRUE(p.run());
  EXPECT_EQ(p.events, std::vector<std::string>{"exit 0"});
}

// When the event loop is already gone, the request cannot be posted: clean-up runs and the
// process ends from the calling thread (relaunching first for a restart).
TEST(ProcessCommandsDeathTest, WithTheLoopGoneTheProcessEndsDirectly) {
  // The child process starts the test program afresh instead of continuing from a plain fork,
  // which is safer when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto state = std::make_shared<app::app_state>();
  state->native = std::make_unique<fake_platform>();  // never run: posting fails
  // The relaunch line printed below must report 0, so this resource shows that clean-up also comes
  // first on this route.
  state->resources.application().add(1, std::make_shared<int>(1));
  state->relaunch = [](const app::app_handle& a) {
    std::fprintf(stderr, "relaunch with %zu resources\n", a.resources().application().size());
  };
  const app::app_handle app(state);
  const auto set = command_set();
  // The handler runs in a child process, so the state here is untouched and serves the next check
  // as well. The child's error output has to contain the relaunch line.
  EXPECT_EXIT((void)set.find("restart")->handler(make_call(app, "restart", json::object())),
              ::testing::ExitedWithCode(0), "relaunch with 0 resources");
  // The empty pattern puts no condition on the output; only the exit code 7 counts.
  EXPECT_EXIT((void)set.find("exit")->handler(make_call(app, "exit", {{"code", 7}})), ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace korvandel::commands::process
