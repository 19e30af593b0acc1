/*
 * Tests how command sets are built, stored, initialised and sent events, then request prevention,
 * resource tables and the runtime. The store tests fill a command_store, mostly with sets from
 * recording_set(), whose hooks append to a string log, and read the order and number of hook calls
 * off that log. The fixture gives each of them a new state, handle, log and configuration lookup.
 */
#include "app/command_store.hpp"

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace korvandel::app {
namespace {

using json = nlohmann::json;

// Makes a set whose hooks hold `log` by reference, so the log must still exist whenever a hook
// runs. With `fails`, setup logs its call first and then returns the error "broken".
command_set recording_set(std::string name, std::vector<std::string>& log, bool fails = false) {
  command_set set;
  set.name = name;
  set.setup = [name, &log, fails](app_handle&, const json& config) -> result<void> {
    log.push_back(name + " " + config.dump());
    if (fails) return fail("broken");
    return {};
  };
  set.on_event = [name, &log](app_handle&, const run_event& e) {
    log.push_back(name + " event " + std::to_string(static_cast<int>(e.type)));
  };
  return set;
}

struct CommandStoreTest : ::testing::Test {
  std::shared_ptr<app_state> state = std::make_shared<app_state>();
  app_handle app{state};
  std::vector<std::string> log;
  json config = json{{"b", {{"k", 1}}}};
  // A set without an entry gets JSON null. The lookup returns a reference, so that null is static
  // rather than a temporary.
  std::function<const json&(std::string_view)> config_of = [this](std::string_view name) -> const json& {
    static const json null_value;
    auto found = config.find(name);
    return found == config.end() ? null_value : *found;
  };
};

TEST(CommandSet, ReservedNamesCannotBeBuilt) {
  for (const char* name : {"core", "orbel"}) {
    command_set set;
    set.name = name;
    auto built = build_command_set(set);
    ASSERT_FALSE(built) << name;
    EXPECT_NE(built.error().message.find(name), std::string::npos);
  }
  command_set fine;
  fine.name = "opener";
  EXPECT_TRUE(build_command_set(fine));
}

TEST_F(CommandStoreTest, InitialisesInStoreOrderWithEachSetsConfiguration) {
  command_store store;
  store.add(recording_set("a", log));
  store.add(recording_set("b", log));
  ASSERT_TRUE(store.initialize(app, config_of));
  // The configuration has an entry for "b" alone, so "a" is set up with null.
  EXPECT_EQ(log, (std::vector<std::string>{"a null", "b {\"k\":1}"}));
  // Sets already initialised are not set up again.
  store.add(recording_set("c", log));
  ASSERT_TRUE(store.initialize(app, config_of));
  EXPECT_EQ(log.back(), "c null");
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(CommandStoreTest, SetRegisteredTwiceIsReplacedAndMovesToTheEnd) {
  command_store store;
  std::vector<std::string> first_log;
  store.add(recording_set("a", first_log));
  store.add(recording_set("b", log));
  store.add(recording_set("a", log));
  EXPECT_EQ(store.names(), (std::vector<std::string>{"b", "a"}));
  ASSERT_TRUE(store.initialize(app, config_of));
  // The replaced set's setup never ran; the two entries in `log` come from "b" and the new "a".
  EXPECT_TRUE(first_log.empty());
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(CommandStoreTest, InitialisationStopsAtTheFirstFailure) {
  command_store store;
  store.add(recording_set("a", log));
  store.add(recording_set("b", log, true));
  store.add(recording_set("c", log));
  auto done = store.initialize(app, config_of);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "failed to initialize plugin `b`: broken");
  // "b" logs before it fails, so two entries mean that "c" was never set up.
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(CommandStoreTest, EventsReachEveryHookAndLookupFindsCommands) {
  command_store store;
  store.add(recording_set("a", log));
  command_set with_command;
  with_command.name = "b";
  with_command.commands.push_back(
      {"ping", execution::synchronous, [](const call&) -> result<reply> { return json("pong"); }});
  with_command.scripts.push_back({"window.b = 1", false});
  store.add(with_command);
  store.dispatch_event(app, {run_event::kind::exit, 0, {}, {}});
  // The 2 is the numeric value of run_event::kind::exit; "b" was given no event hook and adds
  // nothing.
  EXPECT_EQ(log, (std::vector<std::string>{"a event 2"}));

  auto answer = store.with_set("b", [&](const command_set& set) {
    const command* c = set.find("ping");
    return c ? c->handler(call{app, "main", "main", "ping", json(nullptr), {}}) : result<reply>(fail("none"));
  });
  // The outer value tells whether the set was found, the inner one whether the command succeeded.
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ(std::get<json>(**answer), "pong");
  EXPECT_FALSE(store.with_set("missing", [](const command_set&) { return 0; }));
  ASSERT_EQ(store.page_scripts().size(), 1u);
  EXPECT_FALSE(store.page_scripts()[0].main_frame_only);
}

TEST(RequestPrevention, LatePreventionIsIgnored) {
  request_prevention p;
  p.prevent();
  EXPECT_TRUE(p.take());
  request_prevention q;
  EXPECT_FALSE(q.take());
  // The take() above has already settled the answer, so this call changes nothing.
  q.prevent();
  EXPECT_FALSE(q.take());
}

TEST(ResourceTables, ClearAllEmptiesEveryTable) {
  resource_tables tables;
  tables.application().add(1, std::make_shared<int>(1));
  tables.window("main").add(2, std::make_shared<int>(2));
  tables.webview("main").add(3, std::make_shared<int>(3));
  tables.clear_all();
  EXPECT_EQ(tables.application().size(), 0u);
  EXPECT_EQ(tables.window("main").size(), 0u);
  EXPECT_EQ(tables.webview("main").size(), 0u);
}

TEST(Runtime, StartsOnFirstUseAndRunsWork) {
  runtime pool;
  EXPECT_FALSE(pool.started());
  std::promise<int> done;
  pool.spawn([&] { done.set_value(7); });
  // get() blocks until the spawned work has set the value, so the pool must have started by the
  // time started() is read again.
  EXPECT_EQ(done.get_future().get(), 7);
  EXPECT_TRUE(pool.started());
}

}  // namespace
}  // namespace korvandel::app
