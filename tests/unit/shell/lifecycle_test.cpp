/*
 * Runs the application on a fake platform and checks the order of events from start-up to exit.
 * Tests queue callbacks in `after_ready`, which deliver loop events to the running application;
 * the recorder notes the run events that result, and the fake notes the calls it receives. A run
 * consumes the builder and the platform, so a fixture can run once, and the handle kept by its
 * set-up hook lets the state be inspected afterwards. The death tests cover `run_with`, which ends
 * the process itself.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/command_sets.hpp"
#include "app/main_window.hpp"
#include "app/run.hpp"
#include "bridge/channels/data_queue.hpp"
#include "bridge/events/event_target.hpp"
#include "bridge/events/registry.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace korvandel::app {
namespace {

using json = nlohmann::json;
using korvandel::testing::fake_platform;
using loop_kind = platform::loop_event::kind;

// Starts from the embedded configuration and writes the same origin to the first window's url and
// to the deployment entry, so that the two agree.
json test_document(std::string origin = "https://127.0.0.1:47443/") {
  auto document = json::parse(embedded_configuration_text());
  document["app"]["windows"][0]["url"] = origin;
  document["deployment"]["origin"] = origin;
  return document;
}

context test_context(json document = test_document()) {
  auto ctx = make_context(document, "PEM");
  EXPECT_TRUE(ctx) << ctx.error().message;
  return std::move(*ctx);
}

// A set that records the run events it sees and can prevent exit requests.
struct recorder {
  std::vector<std::string> events;
  bool prevent = false;
  // Stays -1 if no exit event arrives, which tells that apart from an empty resource table.
  int resources_at_exit = -1;

  command_set set(std::string name = "recorder") {
    command_set s;
    s.name = std::move(name);
    // The callback keeps a pointer to this recorder, so the recorder must stay in place and
    // outlive the application that holds the set.
    s.on_event = [this](app_handle& app, const run_event& e) {
      switch (e.type) {
        case run_event::kind::ready:
          events.push_back("ready");
          break;
        case run_event::kind::exit_requested:
          // A request without a code is written as "none", which keeps it distinct from an
          // explicit exit with 0.
          events.push_back("exit_requested " + (e.code ? std::to_string(*e.code) : std::string("none")));
          // The event itself is const; a hook objects through its `prevention` member.
          if (prevent) e.prevention.prevent();
          break;
        case run_event::kind::exit:
          events.push_back("exit " + std::to_string(e.code.value_or(-1)));
          resources_at_exit = static_cast<int>(app.resources().application().size());
          break;
        case run_event::kind::window_close_requested:
          events.push_back("close_requested " + e.label);
          break;
        case run_event::kind::window_destroyed:
          events.push_back("destroyed " + e.label);
          break;
        case run_event::kind::menu:
          events.push_back("menu " + e.label);
          break;
        // Other kinds are left out, so the exact event lists in the tests hold only the kinds
        // named above.
        default:
          break;
      }
    };
    return s;
  }
};

struct LifecycleTest : ::testing::Test {
  std::unique_ptr<fake_platform> owned = std::make_unique<fake_platform>();
  // Bound to the object rather than to the pointer, so it stays usable after `run` moves `owned`
  // away. It must be declared after `owned`.
  fake_platform& loop = *owned;
  recorder rec;
  builder b;
  // Empty until the recorder's set-up hook has run, so callbacks in `after_ready` may use it, but
  // code before `run` may not. It is declared after `rec` and therefore destroyed before it.
  std::optional<app_handle> app;
  std::shared_ptr<bridge::events::registry> listeners = std::make_shared<bridge::events::registry>();
  std::shared_ptr<bridge::channels::data_queue> channel_data = std::make_shared<bridge::channels::data_queue>();

  LifecycleTest() {
    // Holding the handle keeps the application state, and with it the fake, alive after
    // the run routine returns.
    command_set recording = rec.set();
    recording.setup = [this](app_handle& a, const json&) -> result<void> {
      app.emplace(a);
      return {};
    };
    b.add_set(std::move(recording));
    // The same registry goes to the managed state and to the built-in sets, so a listener that a
    // test adds directly is seen by the application.
    b.managed.manage(listeners);
    b.managed.manage(channel_data);
    b.builtin_sets = shell::builtin_sets(listeners, "linux");
    b.channel_set = shell::channel_set(channel_data);
    // Puts one entry in the application's resources so that clean-up is visible: the size is 1
    // while exit hooks run and 0 afterwards. A test that assigns its own `setup` loses this entry.
    b.setup = [](app_handle& a) -> result<void> {
      a.resources().application().add(1, std::make_shared<int>(1));
      return {};
    };
  }
  result<int> run(context ctx = test_context()) {
    // Moves the builder and the platform out of the fixture, so anything a test changes in `b` has
    // to be changed before this call.
    return run_application(std::move(b), std::move(ctx), std::move(owned));
  }
};

TEST_F(LifecycleTest, ReadyCreatesTheMainWindowAndWebviewFromTheConfiguration) {
  // Without a quit the test would depend on how the fake ends a loop that has run out of work.
  loop.after_ready.push_back([](fake_platform& f) { f.quit(0); });
  ASSERT_TRUE(run());
  // The menu comes first, before any window exists.
  ASSERT_GE(loop.calls.size(), 4u);
  EXPECT_EQ(loop.calls[0], "set_application_menu");
  EXPECT_EQ(loop.calls[2], "create_window main");
  EXPECT_EQ(loop.calls[3], "create_webview main");
  ASSERT_EQ(loop.windows.size(), 1u);
  const auto& w = loop.windows[0];
  EXPECT_EQ(w.title, "Korvandel");
  EXPECT_EQ(w.inner_size, (platform::size{1280, 860}));
  EXPECT_EQ(w.min_size, (platform::size{480, 480}));
  EXPECT_FALSE(w.max_size);
  EXPECT_FALSE(w.initial_position);
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.hidden_title);
  EXPECT_EQ(w.title_bar, platform::title_bar_style::overlay);
  EXPECT_EQ(w.background_color, (platform::rgba{18, 18, 18, 255}));
  const auto& v = loop.webviews[0];
  EXPECT_EQ(v.url, "https://127.0.0.1:47443/");
  EXPECT_EQ(v.window_label, "main");
  EXPECT_EQ(v.store, platform::data_store::default_persistent);
  EXPECT_EQ(v.background_color, (platform::rgba{18, 18, 18, 255}));
  EXPECT_FALSE(v.user_agent);
  EXPECT_FALSE(v.zoom_hotkeys);
  // The test certificate is trusted for the origin's host only.
  ASSERT_EQ(loop.trusted.size(), 1u);
  EXPECT_EQ(loop.trusted[0].first, "127.0.0.1");
  ASSERT_TRUE(app);
  EXPECT_EQ(app->windows().window_labels(), std::vector<std::string>{"main"});
  // The built-in sets come first, then the channel set, then those added with `add_set`, which
  // puts the recorder last.
  EXPECT_EQ(app->commands().names(), (std::vector<std::string>{"path", "event", "window", "webview", "app", "resources",
                                                               "image", "menu", "__ORBEL_CHANNEL__", "recorder"}));
}

// What the first page does not need (the start-up update task) waits for the first page to
// load and runs once, however many pages load after it; with no window there is no page to
// wait for, and it follows the setup hook.
struct first_load_case {
  bool window_created;
  std::vector<std::string> order;
  // GoogleTest finds this by argument-dependent lookup and prints the text instead of the raw
  // bytes of the parameter.
  friend void PrintTo(const first_load_case& c, std::ostream* out) {
    *out << (c.window_created ? "main window" : "no window");
  }
};

class FirstLoadTest : public LifecycleTest, public ::testing::WithParamInterface<first_load_case> {};

TEST_P(FirstLoadTest, FirstLoadHookRunsOnceWhenThereIsNoMorePageToWaitFor) {
  std::vector<std::string> order;
  // Replaces the fixture's set-up hook so that the moment of set-up shows in the same list as the
  // other steps.
  b.setup = [&order](app_handle&) -> result<void> {
    order.emplace_back("setup");
    return {};
  };
  b.after_first_load = [&order](app_handle&) { order.emplace_back("first load"); };
  loop.after_ready.push_back([&order](fake_platform& f) {
    order.emplace_back("ready handled");
    // With a window, the hook runs inside this call, so "first load" lands before "page loaded".
    f.deliver({loop_kind::page_loaded, "main"});
    order.emplace_back("page loaded");
    // Neither this second load nor the postponed work run after it may add another "first load".
    f.deliver({loop_kind::page_loaded, "main"});
    f.run_later();
    f.quit(0);
  });
  auto document = test_document();
  // When this is false no window is made, yet the same page events are delivered, to show that
  // they do not start the hook again.
  document["app"]["windows"][0]["create"] = GetParam().window_created;
  ASSERT_TRUE(run(test_context(document)));
  EXPECT_EQ(order, GetParam().order);
}

TEST_F(LifecycleTest, FirstLoadHookRunsOnceWhenThePageNeverFinishesLoading) {
  int runs = 0;
  b.after_first_load = [&runs](app_handle&) { ++runs; };
  loop.after_ready.push_back([&runs](fake_platform& f) {
    // Start-up leaves one piece of postponed work with the platform. It is the fallback that runs
    // the hook if no page load is ever reported.
    ASSERT_EQ(f.later.size(), 1u);
    EXPECT_EQ(runs, 0);
    f.run_later();
    EXPECT_EQ(runs, 1);
    // A load that comes after the fallback must not run the hook a second time.
    f.deliver({loop_kind::page_loaded, "main"});
    f.quit(0);
  });
  ASSERT_TRUE(run());
  EXPECT_EQ(runs, 1);
}

// The cases differ only in where "first load" stands: after "ready handled" when a page is
// awaited, directly after "setup" when there is none.
INSTANTIATE_TEST_SUITE_P(
    Windows, FirstLoadTest,
    ::testing::Values(first_load_case{true, {"setup", "ready handled", "first load", "page loaded"}},
                      first_load_case{false, {"setup", "first load", "ready handled", "page loaded"}}),
    [](const auto& info) { return info.param.window_created ? "MainWindow" : "NoWindow"; });

TEST_F(LifecycleTest, ClosingTheLastWindowEndsWithZeroAfterExitAndCleanUp) {
  loop.after_ready.push_back([](fake_platform& f) { f.deliver({loop_kind::close_requested, "main"}); });
  auto code = run();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  // Closing the only window leads to an exit request without a code, which then becomes exit code
  // 0.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"ready", "close_requested main", "destroyed main",
                                                  "exit_requested none", "exit 0"}));
  EXPECT_EQ(rec.resources_at_exit, 1);  // hooks run before clean-up
  EXPECT_EQ(app->resources().application().size(), 0u);
}

// A page listening for close requests on the main window decides itself: the close is held
// back, and the window goes when it is destroyed (the page's destroy command).
TEST_F(LifecycleTest, CloseRequestIsHeldBackForAWindowListenerUntilTheWindowIsDestroyed) {
  listeners->add("main", "orbel://close-requested", 0, bridge::events::event_target::window("main"));
  bool open_after_request = false;
  loop.after_ready.push_back([this, &open_after_request](fake_platform& f) {
    f.deliver({loop_kind::close_requested, "main"});
    // Read straight after the request, before the destroy below, so it shows that the listener
    // alone kept the window open.
    open_after_request = app->windows().has_window("main");
    (void)f.act_on_window("main", platform::window_action::destroy);
  });
  auto code = run();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(open_after_request);
  // Destroying the window does not ask again: there is one close request, although the first one
  // was held back.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"ready", "close_requested main", "destroyed main",
                                                  "exit_requested none", "exit 0"}));
  // The page heard the request.
  ASSERT_FALSE(loop.scripts.empty());
  EXPECT_NE(loop.scripts[0].second.find("event: 'orbel://close-requested'"), std::string::npos);
}

// A page whose web process died held a close back: its listeners and objects go with it, so
// that the reloaded page (which never asked) does not keep the window from closing, and
// nothing the old page held answers into the new one.
TEST_F(LifecycleTest, APageGoneWithItsWebProcessTakesItsListenersAndObjectsAndIsLoadedAgain) {
  listeners->add("main", "orbel://close-requested", 0, bridge::events::event_target::window("main"));
  // 99 cannot be mistaken for the emptied table, so the 0 expected below proves that the callback
  // got this far.
  std::size_t objects_after = 99;
  loop.after_ready.push_back([this, &objects_after](fake_platform& f) {
    app->resources().webview("main").add(7, std::make_shared<int>(7));
    f.deliver({loop_kind::page_committed, "main"});
    platform::loop_event died{loop_kind::web_process_ended, "main"};
    // Differs from the start URL, so the expected load shows that the page returns to where it was
    // and not to the beginning.
    died.url = "https://127.0.0.1:47443/inbox";
    died.end_reason = platform::loop_event::process_end::crashed;
    f.deliver(died);
    objects_after = app->resources().webview("main").size();
    // Goes through only if the dead page's listener is gone; otherwise this request would be held
    // back as in the test above.
    f.deliver({loop_kind::close_requested, "main"});
  });
  auto code = run();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(objects_after, 0u);
  EXPECT_NE(std::find(loop.calls.begin(), loop.calls.end(), "load_webview_url main https://127.0.0.1:47443/inbox"),
            loop.calls.end());
  EXPECT_EQ(rec.events, (std::vector<std::string>{"ready", "close_requested main", "destroyed main",
                                                  "exit_requested none", "exit 0"}));
}

// Another launch handed over: the main window comes to the front, shown and not minimized.
TEST_F(LifecycleTest, AReopenBringsTheMainWindowToTheFront) {
  loop.after_ready.push_back([](fake_platform& f) {
    // Drops the start-up calls, so the first three entries are the ones caused by the reopen.
    f.calls.clear();
    f.deliver({loop_kind::reopened, {}});
    f.quit(0);
  });
  ASSERT_TRUE(run());
  ASSERT_GE(loop.calls.size(), 3u);
  // The order is part of the check: unminimize, then show, then focus.
  EXPECT_EQ(std::vector<std::string>(loop.calls.begin(), loop.calls.begin() + 3),
            (std::vector<std::string>{"act_on_window main " + std::to_string(static_cast<int>(platform::window_action::unminimize)),
                                      "act_on_window main " + std::to_string(static_cast<int>(platform::window_action::show)),
                                      "act_on_window main " + std::to_string(static_cast<int>(platform::window_action::focus))}));
  EXPECT_EQ(loop.identifier, "com.korvandel.desktop");
}

TEST_F(LifecycleTest, WindowFactsOfTheLoopReachThePages) {
  listeners->add("main", "orbel://resize", 0, bridge::events::event_target::any());
  // The window's own webview does not exist yet when the window is created; it hears the
  // webview's creation.
  listeners->add("main", "orbel://window-created", 1, bridge::events::event_target::any());
  listeners->add("main", "orbel://webview-created", 2, bridge::events::event_target::any());
  loop.after_ready.push_back([](fake_platform& f) {
    platform::loop_event resized{loop_kind::resized, "main"};
    resized.size = {1000, 700};
    f.deliver(resized);
    f.quit(0);
  });
  ASSERT_TRUE(run());
  // Three listeners but two scripts, because the one for window-created hears nothing.
  ASSERT_EQ(loop.scripts.size(), 2u);
  EXPECT_NE(loop.scripts[0].second.find(R"(event: 'orbel://webview-created', payload: JSON.parse('{"label":"main"}'))"),
            std::string::npos)
      << loop.scripts[0].second;
  // The JSON library sorts object keys, so height precedes width whatever order they were set in.
  EXPECT_NE(loop.scripts[1].second.find(R"(event: 'orbel://resize', payload: JSON.parse('{"height":700,"width":1000}'))"),
            std::string::npos)
      << loop.scripts[1].second;
}

TEST_F(LifecycleTest, ExitWithACodeEndsWithThatCode) {
  loop.after_ready.push_back([this](fake_platform&) { app->exit(3); });
  auto code = run();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 3);
  // An explicit exit does not go through the windows: no close request or destroyed event appears.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"ready", "exit_requested 3", "exit 3"}));
}

TEST_F(LifecycleTest, AHookCanPreventAnExitRequest) {
  rec.prevent = true;
  loop.idle_exit_code = 42;  // the loop ran out of work without being quit
  loop.after_ready.push_back([this](fake_platform&) { app->exit(3); });
  auto code = run();
  ASSERT_TRUE(code);
  // The prevented exit leaves no trace in the result: 3 is dropped and the loop's own code comes
  // back.
  EXPECT_EQ(*code, 42);
}

TEST_F(LifecycleTest, TerminationAsksNoOne) {
  rec.prevent = true;
  loop.after_ready.push_back([](fake_platform& f) { f.deliver({loop_kind::terminate_requested, {}}); });
  auto code = run();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  // Although the recorder would prevent a request, no exit_requested is sent, so there is nothing
  // to object to. Clean-up still takes place, as the next check shows.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"ready", "exit 0"}));
  EXPECT_EQ(app->resources().application().size(), 0u);
}

TEST_F(LifecycleTest, RestartRelaunchesAfterCleanUpAndEndsWithZero) {
  int resources_at_relaunch = -1;
  // Takes the place of a real relaunch and notes how many resources are left at that moment: 0
  // means that clean-up came first, -1 that the hook was not called.
  b.relaunch = [&](const app_handle& a) {
    resources_at_relaunch = static_cast<int>(a.resources().application().size());
  };
  loop.after_ready.push_back([this](fake_platform&) { app->request_restart(); });
  auto code = run();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
  // A restart travels as an exit with the largest 32-bit signed integer. Hooks see that number,
  // while the run routine returns 0.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"ready", "exit_requested 2147483647", "exit 2147483647"}));
  EXPECT_EQ(resources_at_relaunch, 0);
  EXPECT_TRUE(app->restart_requested());
}

TEST_F(LifecycleTest, MenuActivationsReachTheHooks) {
  // The About item of the start-up menu, with the id the platform got.
  std::string about;
  loop.after_ready.push_back([&about](fake_platform& f) {
    about = f.menu->submenus.at(0).children.at(0).id;
    f.deliver({loop_kind::menu_activated, about});
    f.quit(0);
  });
  ASSERT_TRUE(run());
  EXPECT_EQ(about, "3");
  // Entry 0 is "ready", so the menu event is the next thing the hooks see.
  EXPECT_EQ(rec.events[1], "menu " + about);
}

TEST_F(LifecycleTest, SetRegisteredTwiceIsInitialisedOnceAsTheLaterOne) {
  int first = 0, second = 0;
  command_set a;
  a.name = "twice";
  a.setup = [&](app_handle&, const json&) -> result<void> {
    ++first;
    return {};
  };
  // Copying keeps the name "twice", which is what makes the second registration replace the first.
  command_set a2 = a;
  a2.setup = [&](app_handle&, const json&) -> result<void> {
    ++second;
    return {};
  };
  b.add_set(a).add_set(a2);
  loop.after_ready.push_back([](fake_platform& f) { f.quit(0); });
  ASSERT_TRUE(run());
  // The earlier set is dropped before set-up, not set up and then replaced.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(LifecycleTest, FailingSetupStepIsTheRunRoutinesError) {
  command_set broken;
  broken.name = "broken";
  broken.setup = [](app_handle&, const json&) -> result<void> { return fail("no"); };
  b.add_set(broken);
  auto code = run();
  ASSERT_FALSE(code);
  EXPECT_EQ(code.error().message, "failed to initialize plugin `broken`: no");
  // The failure comes back before the platform's loop is entered.
  EXPECT_TRUE(std::find(loop.calls.begin(), loop.calls.end(), "run") == loop.calls.end());
}

using RunDeathTest = ::testing::Test;

// `EXPECT_EXIT` runs its block in a child process and matches the pattern against what that child
// writes to stderr. GoogleTest runs suites whose names end in DeathTest before the others.
TEST(RunDeathTest, ReservedSetNameStopsStartUpWith101) {
  EXPECT_EXIT(
      {
        command_set core;
        core.name = "core";
        builder b;
        b.add_set(expect_valid_set(build_command_set(core)));
      },
      ::testing::ExitedWithCode(101), "valid plugin: .*core");
}

// The configuration is changed inside the context callback, and the plain http endpoint is
// rejected by the updater set's own set-up. The message therefore has the same "failed to
// initialize plugin" form as any failing set.
TEST(RunDeathTest, UpdaterEndpointThatIsNotHttpsStopsStartUp) {
  EXPECT_EXIT(
      {
        auto loop = std::make_unique<fake_platform>();
        auto* seen = loop.get();
        builder b;
        b.add_set(expect_valid_set(shell::make_updater_set()));
        run_with(std::move(b), std::move(loop), [] {
          auto document = test_document();
          document["plugins"]["updater"]["endpoints"] = json::array({"http://127.0.0.1:47444/latest.json"});
          return make_context(document);
        });
        (void)seen;
      },
      ::testing::ExitedWithCode(101),
      "error while running Korvandel desktop: failed to initialize plugin `updater`: .*https");
}

// The first window entry is appended again, so the configuration holds two windows labelled `main`
// and the second cannot be created.
TEST(RunDeathTest, DuplicateWindowLabelFailsTheSetupSequence) {
  EXPECT_EXIT(
      {
        auto document = test_document();
        document["app"]["windows"].push_back(document["app"]["windows"][0]);
        run_with(builder{}, std::make_unique<fake_platform>(), [document] { return make_context(document); });
      },
      ::testing::ExitedWithCode(101), "Failed to setup app: a window with label `main` already exists");
}

// A context callback that returns an error ends in the panic text and code 101, as opposed to the
// set-up errors above, which name the step that failed.
TEST(RunDeathTest, ContextThatCannotBeBuiltIsAPanic) {
  EXPECT_EXIT(run_with(builder{}, std::make_unique<fake_platform>(),
                       []() -> result<context> { return fail("broken configuration"); }),
              ::testing::ExitedWithCode(101), "the generated Orbel `Context` panicked during creation");
}

// `run_with` ends the process instead of returning, here with the 0 that follows from closing the
// only window. The empty pattern accepts any stderr output.
TEST(RunDeathTest, NormalRunEndsTheProcessWithTheLoopsCode) {
  EXPECT_EXIT(
      {
        auto loop = std::make_unique<fake_platform>();
        loop->after_ready.push_back([](fake_platform& f) { f.deliver({loop_kind::close_requested, "main"}); });
        run_with(builder{}, std::move(loop), [] { return make_context(test_document()); });
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvandel::app

namespace korvandel::app {
namespace {

TEST(MainWindow, StartUrlIsAbsoluteOrAPathOnTheOwnScheme) {
  const std::pair<nlohmann::json, std::string> cases[] = {
      {nlohmann::json::object(), "orbel://localhost/index.html"},
      {{{"url", "/app/page.html"}}, "orbel://localhost/app/page.html"},
      {{{"url", "https://127.0.0.1:47443/"}}, "https://127.0.0.1:47443/"},
  };
  for (const auto& [entry, expected] : cases) {
    auto webview = describe_webview(*read_window_config(entry));
    ASSERT_TRUE(webview) << entry.dump();
    EXPECT_EQ(webview->url, expected);
  }
}

}  // namespace
}  // namespace korvandel::app
