/*
 * Calls the event command handlers directly on a fake platform and checks which names and target
 * forms they accept, which listeners an emit reaches, and how listeners come and go. A command
 * goes in through the fixture's event(), and its effect is read from the reply, from the registry
 * or from the scripts the fake webviews recorded. Listening evaluates a script too, so the emit
 * tests register their listeners first and then clear the recorded scripts, or the counts would
 * include both.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "bridge/events/emit.hpp"
#include "bridge/events/event_name.hpp"
#include "bridge/events/event_target.hpp"
#include "commands/event/command_list.hpp"
#include "tests/unit/bridge/events/events_fixture.hpp"

namespace korvandel::bridge::events {
namespace {

using json = nlohmann::json;
using testing::events_app;

// The ids an emit script hands to the page's dispatch function.
std::vector<std::uint32_t> emitted_ids(const std::string& script) {
  // Anchored to the end of the script, so the list taken is the last argument of the dispatch call
  // and not some bracket inside the payload. The star lets the list be empty.
  static const std::regex ids(R"(\}, \[([0-9,]*)\]\); \} \}\)\(\);$)");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(script, match, ids)) << script;
  std::vector<std::uint32_t> out;
  // A capture of 0,2 becomes the JSON array [0,2]. An empty capture becomes [], and so does a
  // script that did not match, where the expectation above has already recorded the failure.
  for (const auto& item : json::parse("[" + match[1].str() + "]")) out.push_back(item.get<std::uint32_t>());
  // The tests compare sets of listeners, so the order in which the script names them must not
  // matter.
  std::sort(out.begin(), out.end());
  return out;
}

// A success yields a marker text, so a comparison with an expected message fails readably instead
// of reading an error that is not there.
std::string error_of(const result<app::reply>& r) { return r ? std::string("(no error)") : r.error().message; }

// Letters and numbers of any script pass, and beyond them only the four marks - / : and _ do. Emit
// scripts write the name between single quotes, so a quote in a name would end that string early.
TEST(EventName, AcceptsUnicodeLettersDigitsAndFourMarks) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"", true},
      {"update-ready", true},
      {"orbel://close-requested", true},
      {"a_b:c/d-e", true},
      {"Grüße", true},
      {"日本語", true},
      {"\u0663\u0664", true},  // Arabic-Indic digits (Nd)
      {"\u216B", true},        // Roman numeral twelve (Nl)
      {"x\u00B2", true},       // superscript two (No)
      {"a b", false},
      {"a.b", false},
      {"a\tb", false},
      {"a'b", false},
      {"a\u2028b", false},
      {"smile\U0001F600", false},
      {"\xC3", false},  // truncated UTF-8
  };
  // One bad character, or bytes that are not whole UTF-8, refuse the whole name. The empty name
  // has no character to object to and passes.
  for (const auto& [name, valid] : cases) EXPECT_EQ(is_valid_event_name(name), valid) << name;
}

// App drops a label it has no use for, while the kinds that address something by label cannot do
// without one.
TEST(EventTarget, ReadsTheJsonForm) {
  EXPECT_EQ(*to_event_target(json{{"kind", "Any"}}), event_target::any());
  EXPECT_EQ(*to_event_target(json{{"kind", "App"}, {"label", "ignored"}}), event_target::app());
  EXPECT_EQ(*to_event_target(json{{"kind", "AnyLabel"}, {"label", "main"}}), event_target::any_label("main"));
  EXPECT_EQ(*to_event_target(json{{"kind", "WebviewWindow"}, {"label", "w"}}), event_target::webview_window("w"));
  // In the other direction a label is written only for a kind that carries one, so Any stays a
  // bare kind.
  EXPECT_EQ(to_json(event_target::window("main")), json({{"kind", "Window"}, {"label", "main"}}));
  EXPECT_EQ(to_json(event_target::any()), json({{"kind", "Any"}}));

  // In turn: no label, an unknown kind, a kind that is not text, a value that is not an object, no
  // kind at all, and a label that is not text.
  for (const json& bad : {json{{"kind", "Window"}}, json{{"kind", "Everyone"}}, json{{"kind", 1}}, json("Any"),
                          json{{"label", "main"}}, json{{"kind", "Webview"}, {"label", 5}}}) {
    EXPECT_FALSE(to_event_target(bad)) << bad;
  }
  // The listen command puts this same text after its own prefix, so a change of wording here also
  // changes the command's error.
  EXPECT_EQ(to_event_target(json{{"kind", "Window"}}).error().message, "missing field `label`");
}

// GoogleTest builds a new fixture for each test, so the registry starts empty and the first
// listener gets id 0 again.
struct EventCommands : ::testing::Test {
  events_app app;

  // Returns the id from the reply. On failure it returns 0, which is also a real first id, so only
  // the recorded expectation tells the two apart.
  std::uint32_t listen(const std::string& event, const json& target, std::uint32_t handler = 7,
                       const std::string& webview = "main") {
    auto id = app.event("listen", {{"event", event}, {"target", target}, {"handler", handler}}, webview);
    EXPECT_TRUE(id) << error_of(id);
    return id ? std::get<json>(*id).get<std::uint32_t>() : 0;
  }
};

TEST_F(EventCommands, InvalidNamesFailWithTheArgumentError) {
  const std::string detail = "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  EXPECT_EQ(error_of(app.event("listen", {{"event", "a.b"}, {"target", {{"kind", "Any"}}}, {"handler", 1}})),
            "invalid args `event` for command `listen`: " + detail);
  EXPECT_EQ(error_of(app.event("emit", {{"event", "a b"}})), "invalid args `event` for command `emit`: " + detail);
  EXPECT_EQ(error_of(app.event("emit_to", {{"target", {{"kind", "Any"}}}, {"event", "x!"}})),
            "invalid args `event` for command `emit_to`: " + detail);
  EXPECT_EQ(error_of(app.event("unlisten", {{"event", "a.b"}, {"eventId", 0}})),
            "invalid args `event` for command `unlisten`: " + detail);
  // The name is valid here, so the refusal comes from the target and names that argument instead.
  EXPECT_EQ(error_of(app.event("listen", {{"event", "e"}, {"target", {{"kind", "Window"}}}, {"handler", 1}})),
            "invalid args `target` for command `listen`: missing field `label`");
  EXPECT_TRUE(app.scripts().empty());
  // Id 0 also shows that the refused listens above used up no id.
  EXPECT_EQ(listen("", {{"kind", "Any"}}), 0u) << "the empty name is a name";
}

// One counter serves all names: the first listener of "b" gets 2, not 0.
TEST_F(EventCommands, ListenCountsIdsAndRecordsInThePage) {
  EXPECT_EQ(listen("a", {{"kind", "Any"}}, 11), 0u);
  EXPECT_EQ(listen("a", {{"kind", "Window"}, {"label", "it's"}}, 12), 1u);
  EXPECT_EQ(listen("b", {{"kind", "Any"}}, 13), 2u);
  ASSERT_EQ(app.scripts().size(), 3u);
  EXPECT_EQ(app.scripts()[1].first, "main");
  const auto& script = app.scripts()[1].second;
  // The script carries the page's handler number 12, not the listener id 1 that the command
  // returned. The label sits in double quotes as JSON, so its apostrophe needs no escape.
  EXPECT_NE(script.find(R"({ target: {"kind":"Window","label":"it's"}, handlerId: 12 })"), std::string::npos) << script;
}

// Listening has two halves, the registry entry and the script in the page. When the script fails
// the entry must not remain, or later emits would count a listener the page does not know.
TEST_F(EventCommands, ListenInAWebviewThatCannotTakeScriptsRegistersNothing) {
  app.add_webview("other");
  app.native->gone.insert("other");
  auto id = app.event("listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}, "other");
  EXPECT_EQ(error_of(id), "webview `other` not found");
  EXPECT_FALSE(app.listeners->has_listener("e", everyone()));
}

// Which listeners an emit reaches, by the listener's target and how the emit is addressed.
TEST_F(EventCommands, EmitFiltersByTarget) {
  // This webview registers nothing. The check for exactly one script below therefore shows that
  // emits skip it, even when its label is the address.
  app.add_webview("other");
  const std::vector<json> listener_targets{
      {{"kind", "Any"}},                               // 0
      {{"kind", "Window"}, {"label", "main"}},         // 1
      {{"kind", "WebviewWindow"}, {"label", "main"}},  // 2
      {{"kind", "Webview"}, {"label", "main"}},        // 3
      {{"kind", "App"}},                               // 4
      {{"kind", "AnyLabel"}, {"label", "main"}},       // 5
      {{"kind", "Window"}, {"label", "other"}},        // 6
  };
  // The ids count up from 0 in a new fixture, so each listener's id is its index in the list
  // above.
  for (const auto& target : listener_targets) listen("e", target);
  // An Any listener hears every address, and other kinds must match. Window "main" gives 0 and 1
  // but not the WebviewWindow listener 2. AnyLabel "main" gives 0 to 3, the three kinds with that
  // label, but not listener 5, which itself listens with AnyLabel.
  const std::vector<std::pair<json, std::vector<std::uint32_t>>> cases{
      {{{"kind", "Any"}}, {0, 1, 2, 3, 4, 5, 6}},
      {{{"kind", "Window"}, {"label", "main"}}, {0, 1}},
      {{{"kind", "WebviewWindow"}, {"label", "main"}}, {0, 2}},
      {{{"kind", "AnyLabel"}, {"label", "main"}}, {0, 1, 2, 3}},
      {{{"kind", "AnyLabel"}, {"label", "other"}}, {0, 6}},
      {{{"kind", "App"}}, {0, 4}},
      {{{"kind", "Webview"}, {"label", "nobody"}}, {0}},
  };
  for (const auto& [address, expected] : cases) {
    app.scripts().clear();
    ASSERT_TRUE(app.event("emit_to", {{"target", address}, {"event", "e"}, {"payload", 1}}));
    ASSERT_EQ(app.scripts().size(), 1u) << address;
    EXPECT_EQ(emitted_ids(app.scripts()[0].second), expected) << address;
  }
  app.scripts().clear();
  ASSERT_TRUE(app.event("emit", {{"event", "e"}}));
  EXPECT_EQ(emitted_ids(app.scripts().at(0).second), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}));
  // An emit without a payload delivers null.
  EXPECT_NE(app.scripts()[0].second.find("payload: JSON.parse('null') }"), std::string::npos);
}

TEST_F(EventCommands, EmitReachesOnlyWebviewsWithListenersOfTheName) {
  app.add_webview("second");
  app.add_webview("closed");
  // This listener has the right name but a target that the emit below does not address.
  listen("e", {{"kind", "Window"}, {"label", "x"}}, 1, "main");
  listen("e", {{"kind", "Any"}}, 2, "second");
  listen("f", {{"kind", "Any"}}, 3, "main");
  listen("e", {{"kind", "Any"}}, 4, "closed");
  (void)app.state->windows.remove_window("closed");
  app.scripts().clear();

  // The name alone decides which webviews get a script, and the target only picks the ids in it.
  // "main" has a listener of "e" and gets an empty list, "second" gets its id 1, and "closed" gets
  // nothing because its window is gone.
  emit_to(app.handle(), *app.listeners, event_target::window("y"), "e", json{{"n", 1}});
  ASSERT_EQ(app.scripts().size(), 2u);
  std::map<std::string, std::vector<std::uint32_t>> by_webview;
  for (const auto& [webview, script] : app.scripts()) by_webview[webview] = emitted_ids(script);
  EXPECT_EQ(by_webview["main"], std::vector<std::uint32_t>{}) << "the page gets the event with no ids";
  EXPECT_EQ(by_webview["second"], std::vector<std::uint32_t>{1});
}

TEST_F(EventCommands, UnlistenRemovesOnlyTheCallersListener) {
  app.add_webview("second");
  const auto mine = listen("e", {{"kind", "Any"}}, 1, "main");
  const auto theirs = listen("e", {{"kind", "Any"}}, 2, "second");
  // Passing another webview's id succeeds but removes nothing, as the check on "second" below
  // shows.
  ASSERT_TRUE(app.event("unlisten", {{"event", "e"}, {"eventId", theirs}}, "main"));
  ASSERT_TRUE(app.event("unlisten", {{"event", "e"}, {"eventId", mine}}, "main"));
  EXPECT_TRUE(app.listeners->ids("main", "e", everyone()).empty());
  EXPECT_EQ(app.listeners->ids("second", "e", everyone()), std::vector<std::uint32_t>{theirs});
  // An id that was never given out is no error either.
  EXPECT_TRUE(app.event("unlisten", {{"event", "e"}, {"eventId", 99}}));
}

TEST_F(EventCommands, EmitFromAWorkerThreadRunsOnTheMainThread) {
  listen("update-ready", {{"kind", "Any"}});
  app.scripts().clear();
  // The worker is joined before the check, so a script evaluated on that thread would already be
  // recorded here.
  app.native->after_ready.push_back([this](testing::fake_platform& loop) {
    std::thread worker([this] { emit(app.handle(), *app.listeners, "update-ready", json{{"version", "1.2.3"}}); });
    worker.join();
    EXPECT_TRUE(loop.scripts.empty()) << "queued, not evaluated on the worker";
  });
  // Running the loop to its end works off what the worker queued, which leaves exactly one script.
  app.native->run([](const platform::loop_event&) {});
  ASSERT_EQ(app.scripts().size(), 1u);
  EXPECT_NE(app.scripts()[0].second.find(R"(payload: JSON.parse('{"version":"1.2.3"}'))"), std::string::npos);
}

TEST(EventCommandSet, HasTheDeclaredCommandsAllAsynchronous) {
  // Names are compared index by index, so the set must keep the order of the declared list. The
  // size is asserted first to keep the index within both.
  const auto set = commands::event::command_set(std::make_shared<registry>());
  EXPECT_EQ(set.name, commands::event::name);
  ASSERT_EQ(set.commands.size(), commands::event::commands.size());
  for (std::size_t i = 0; i < set.commands.size(); ++i) {
    EXPECT_EQ(set.commands[i].name, commands::event::commands[i]);
    EXPECT_EQ(set.commands[i].mode, app::execution::asynchronous);
  }
  ASSERT_EQ(set.scripts.size(), 1u);
}

// The filter stands for the address and the second argument for the target a listener registered
// with. A Webview listener of the same label is not a window listener.
TEST(EventFilters, WindowListenersAndAnyAlwaysHear) {
  const auto filter = window_listeners("main");
  EXPECT_TRUE(hears(filter, event_target::any()));
  EXPECT_TRUE(hears(filter, event_target::window("main")));
  EXPECT_TRUE(hears(filter, event_target::webview_window("main")));
  EXPECT_FALSE(hears(filter, event_target::webview("main")));
  EXPECT_FALSE(hears(filter, event_target::window("other")));
  EXPECT_FALSE(hears(addressed_to(event_target::app()), event_target::any_label("main")));
}

}  // namespace
}  // namespace korvandel::bridge::events
