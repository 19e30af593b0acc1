/*
 * Feeds run events of the application to forward_run_event and checks which page event each
 * becomes, with what payload and for which listeners. Listeners go straight into the registry
 * under ids equal to their index in one shared target list, so the expected ids can be read off
 * that list. The emit script recorded by the fake platform is then taken apart into name, payload
 * and ids. A close request has a second result, whether the window is held open, which is read
 * back from the event itself.
 */
#include "bridge/events/window_events.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "bridge/events/emit.hpp"
#include "tests/unit/bridge/events/events_fixture.hpp"

namespace korvandel::bridge::events {
namespace {

using json = nlohmann::json;
using kind = app::run_event::kind;
using testing::events_app;

// What one emit script hands to the page's dispatch function.
struct delivered {
  std::string event;
  json payload;
  std::vector<std::uint32_t> ids;
};

// Takes name, payload and ids out of the script text, with the ids sorted so that their order does
// not matter.
delivered read_emit(const std::string& script) {
  // The name ends at the first quote, while the payload runs greedily up to the last quote that is
  // followed by an id list, so quotes inside the payload do not cut it short.
  static const std::regex shape(R"(dispatch\(\{ event: '([^']*)', payload: JSON\.parse\('(.*)'\) \}, \[([0-9,]*)\]\);)");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(script, match, shape)) << script;
  // Without a match the payload text would be empty, and parsing that throws. The expectation
  // above has already recorded the failure.
  if (match.empty()) return {};
  delivered out{match[1].str(), json::parse(match[2].str()), {}};
  for (const auto& id : json::parse("[" + match[3].str() + "]")) out.ids.push_back(id.get<std::uint32_t>());
  std::sort(out.ids.begin(), out.ids.end());
  return out;
}

// Sets only the kind and the label. Size, position, theme and paths keep their defaults until a
// test fills them in.
app::run_event fact(kind type, std::string label = "main") { return {type, std::nullopt, std::move(label), {}}; }

// Listeners of one event in webview "main", one per target kind; their ids are the indexes.
const std::vector<event_target> listener_targets{
    event_target::any(),                    // 0
    event_target::window("main"),           // 1
    event_target::webview_window("main"),   // 2
    event_target::webview("main"),          // 3
    event_target::any_label("main"),        // 4
    event_target::app(),                    // 5
    event_target::window("other"),          // 6
};

// Adds to the plain application a way to register the whole target list and a way to forward one
// event and read its script.
struct WindowEvents : ::testing::Test {
  events_app app;

  void listen_all(const std::string& event) {
    // Adding to the registry directly lets the test choose the ids and evaluates no script, unlike
    // the listen command.
    for (std::uint32_t id = 0; id < listener_targets.size(); ++id) app.listeners->add("main", event, id, listener_targets[id]);
  }

  // Clears the scripts first, so the one expected belongs to this event. If none came it returns
  // an empty result and lets the test go on.
  delivered forward(const app::run_event& e) {
    app.scripts().clear();
    forward_run_event(app.handle(), *app.listeners, e);
    EXPECT_EQ(app.scripts().size(), 1u);
    return app.scripts().empty() ? delivered{} : read_emit(app.scripts()[0].second);
  }
};

TEST_F(WindowEvents, EachFactBecomesItsEventWithItsPayloadForItsListeners) {
  // These lists are indexes into listener_targets, so reordering that list changes their meaning.
  // Window facts reach 0 to 2, drags over a window with a single webview also reach its Webview
  // listener 3, and the two created events reach everyone.
  const std::vector<std::uint32_t> window_listeners{0, 1, 2};
  const std::vector<std::uint32_t> window_or_webview{0, 1, 2, 3};
  const std::vector<std::uint32_t> everyone{0, 1, 2, 3, 4, 5, 6};

  auto resized = fact(kind::window_resized);
  resized.size = {2560, 1720};
  auto moved = fact(kind::window_moved);
  moved.position = {-8, 40};
  auto scaled = fact(kind::window_scale_changed);
  scaled.scale_factor = 2;
  scaled.size = {2560, 1720};
  auto dark = fact(kind::window_theme_changed);
  dark.theme = platform::appearance::dark;
  auto entered = fact(kind::drag_entered);
  entered.paths = {"/tmp/a.txt", "/tmp/b c.png"};
  entered.position = {10, 20.5};
  auto over = fact(kind::drag_moved);
  over.position = {11, 21};
  // A drop carries the same paths and position as the entry, so only the kind changes.
  auto dropped = entered;
  dropped.type = kind::drag_dropped;

  const std::vector<std::tuple<app::run_event, std::string, json, std::vector<std::uint32_t>>> cases{
      {fact(kind::window_created), "orbel://window-created", {{"label", "main"}}, everyone},
      {fact(kind::webview_created), "orbel://webview-created", {{"label", "main"}}, everyone},
      {resized, "orbel://resize", {{"width", 2560}, {"height", 1720}}, window_listeners},
      {moved, "orbel://move", {{"x", -8}, {"y", 40}}, window_listeners},
      {fact(kind::window_close_requested), "orbel://close-requested", nullptr, window_listeners},
      {fact(kind::window_destroyed), "orbel://destroyed", nullptr, window_listeners},
      {fact(kind::window_focused), "orbel://focus", nullptr, window_listeners},
      {fact(kind::window_blurred), "orbel://blur", nullptr, window_listeners},
      {scaled, "orbel://scale-change", {{"scaleFactor", 2.0}, {"size", {{"width", 2560}, {"height", 1720}}}},
       window_listeners},
      {dark, "orbel://theme-changed", "dark", window_listeners},
      {fact(kind::window_theme_changed), "orbel://theme-changed", "light", window_listeners},
      {entered, "orbel://drag-enter",
       {{"paths", {"/tmp/a.txt", "/tmp/b c.png"}}, {"position", {{"x", 10.0}, {"y", 20.5}}}}, window_or_webview},
      {over, "orbel://drag-over", {{"position", {{"x", 11.0}, {"y", 21.0}}}}, window_or_webview},
      {dropped, "orbel://drag-drop",
       {{"paths", {"/tmp/a.txt", "/tmp/b c.png"}}, {"position", {{"x", 10.0}, {"y", 20.5}}}}, window_or_webview},
      {fact(kind::drag_left), "orbel://drag-leave", nullptr, window_or_webview},
  };
  for (const auto& [e, name, payload, ids] : cases) {
    // The theme event appears twice in the table, so its seven ids are added twice. The expected
    // list still names each id once.
    listen_all(name);
    const auto got = forward(e);
    EXPECT_EQ(got.event, name);
    EXPECT_EQ(got.payload, payload) << name;
    EXPECT_EQ(got.ids, ids) << name;
  }
}

// Uses forward_run_event directly, because the fixture's forward() expects exactly one script.
TEST_F(WindowEvents, RunEventsThatAreNoWindowFactEmitNothing) {
  // Without a listener nothing would be emitted for a close request either, and the silence would
  // prove less.
  listen_all("orbel://close-requested");
  for (kind type : {kind::ready, kind::exit_requested, kind::exit, kind::menu}) {
    forward_run_event(app.handle(), *app.listeners, fact(type));
  }
  EXPECT_TRUE(app.scripts().empty());
}

TEST_F(WindowEvents, DragsOverAWindowWithSeveralWebviewsReachOnlyItsWindowListeners) {
  // Puts a second webview into window "main". With one webview the drag events also reach listener
  // 3, the Webview target, but with two that listener drops out and 0, 1 and 2 remain.
  ASSERT_TRUE(app.state->windows.add_webview("side", "main"));
  listen_all("orbel://drag-leave");
  EXPECT_EQ(forward(fact(kind::drag_left)).ids, (std::vector<std::uint32_t>{0, 1, 2}));
}

// Only a "Window" or "WebviewWindow" listener of that window holds the close back; the
// event is emitted either way.
TEST_F(WindowEvents, CloseIsHeldOnlyForAWindowListenerOfThatWindow) {
  const std::vector<std::pair<event_target, bool>> cases{
      {event_target::any(), false},
      {event_target::window("main"), true},
      {event_target::webview_window("main"), true},
      {event_target::webview("main"), false},
      {event_target::any_label("main"), false},
      {event_target::app(), false},
      {event_target::window("other"), false},
  };
  for (const auto& [target, held] : cases) {
    // A new application for each target, so a window listener from an earlier case cannot hold the
    // close in a later one.
    events_app fresh;
    fresh.listeners->add("main", "orbel://close-requested", 0, target);
    fresh.listeners->add("main", "orbel://resize", 1, event_target::window("main"));  // another name holds nothing
    auto request = fact(kind::window_close_requested);
    forward_run_event(fresh.handle(), *fresh.listeners, request);
    // The event is passed as const, yet the decision is read from its prevention after the call,
    // so the request has to be a named variable that outlives it.
    EXPECT_EQ(request.prevention.take(), held) << to_json(target);
    // One script is sent even for the target window "other", since the webview does listen to that
    // name.
    ASSERT_EQ(fresh.scripts().size(), 1u) << to_json(target);
    EXPECT_EQ(read_emit(fresh.scripts()[0].second).event, "orbel://close-requested");
  }
  // A listener registered from another webview counts the same: the registry is global.
  events_app other;
  other.add_webview("second");
  other.listeners->add("second", "orbel://close-requested", 0, event_target::window("main"));
  EXPECT_TRUE(holds_close(*other.listeners, "main"));
  // What counts is the window the listener targets, not the webview it was registered from.
  EXPECT_FALSE(holds_close(*other.listeners, "second"));
}

}  // namespace
}  // namespace korvandel::bridge::events
