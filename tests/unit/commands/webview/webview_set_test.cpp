// The webview command set on the fake platform: which webview a command acts on, the
// answers' shapes, and the webview actions.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/table/handled_check.hpp"
#include "commands/webview/command_list.hpp"
#include "commands/webview/webview_set.hpp"
#include "tests/unit/commands/window/window_fixture.hpp"

namespace korvandel::commands::webview {
namespace {

using json = nlohmann::json;
using namespace korvandel::testing;
using platform::webview_action;

// Calls the webview commands as webview "main" through `run` and judges them by the JSON they
// answer or by the text the fake platform records in `loop.calls`. The base fixture opens "main"
// and "other" and then clears that record, so entries in it come from the commands under test.
// Tests that run several commands clear it again before each one whose exact call they compare.
struct WebviewCommands : two_windows {
  korvandel::app::command_set set = command_set();

  result<korvandel::app::reply> run(const std::string& command, json body = json::object()) {
    return invoke(set, app, command, std::move(body));
  }
};

TEST_F(WebviewCommands, HandlesItsListOnTheWorkerPoolAndDeclinesTheDeveloperTools) {
  std::vector<std::string_view> handled;
  for (const auto& c : set.commands) {
    handled.push_back(c.name);
    EXPECT_EQ(c.mode, korvandel::app::execution::asynchronous) << c.name;
  }
  for (auto name : declined) EXPECT_EQ(set.find(name), nullptr) << name;
  // Declined names are added to the handled ones, so the two groups together must match the
  // declared list. A command that is in neither group fails the check below.
  handled.insert(handled.end(), declined.begin(), declined.end());
  auto checked = check_handled_commands(name, handled);
  EXPECT_TRUE(checked) << checked.error().message;
}

TEST_F(WebviewCommands, LabelNamesTheWebviewElseTheCallersOwn) {
  loop.webview_states["main"].size = {1280, 860};
  // Fractions show the rounding: 640.4 by 480.6 is answered as 640 by 481.
  loop.webview_states["other"].size = {640.4, 480.6};
  const json main_size = {{"width", 1280}, {"height", 860}};
  const std::vector<std::pair<json, json>> rows{
      {json::object(), main_size},
      {{{"label", nullptr}}, main_size},
      {{{"label", ""}}, main_size},
      {{{"label", "main"}}, main_size},
      {{{"label", "other"}}, {{"width", 640}, {"height", 481}}},
  };
  for (const auto& [body, size] : rows) EXPECT_EQ(json_of(run("webview_size", body)), size) << body.dump();
  for (const auto& c : set.commands) {
    // These three do not act on an existing webview, so an unknown label gives them nothing to
    // refuse.
    if (c.name == "get_all_webviews" || c.name == "create_webview_window" || c.name == "create_webview") continue;
    // The same body goes to every remaining command, whatever arguments it takes, so the missing
    // webview must be reported ahead of other complaints, including that a command is unavailable.
    EXPECT_EQ(error_of(run(c.name, {{"label", "nowhere"}, {"value", 1}})), "webview not found") << c.name;
  }
  EXPECT_TRUE(loop.calls.empty());
}

TEST_F(WebviewCommands, ListsEveryWebviewWithItsWindowAndPlacesIt) {
  EXPECT_EQ(json_of(run("get_all_webviews")),
            (json{{{"window_label", "main"}, {"label", "main"}}, {{"window_label", "other"}, {"label", "other"}}}));
  loop.webview_states["main"].position = {0, 28.5};
  auto at = json_of(run("webview_position"));
  EXPECT_EQ(at, (json{{"x", 0}, {"y", 29}}));
  // Checked apart from the value because nlohmann's comparison treats 29 and 29.0 as equal, while
  // the answer must hold a whole number.
  EXPECT_TRUE(at["y"].is_number_integer());
  // The call waits on another thread while nothing runs the event loop, so it must end in an error
  // and not hang.
  EXPECT_EQ(error_of(without_loop(set, app, "webview_position", json::object())), "failed to receive message");
}

TEST_F(WebviewCommands, ActionsReachTheNamedWebview) {
  const auto act = [](webview_action a) { return "act_on_webview other " + std::to_string(static_cast<int>(a)); };
  struct row {
    std::string command;
    json body;
    std::string call;
  };
  const std::vector<row> rows{
      {"webview_show", json::object(), act(webview_action::show)},
      {"webview_hide", json::object(), act(webview_action::hide)},
      {"webview_close", json::object(), act(webview_action::close)},
      {"set_webview_focus", json::object(), act(webview_action::focus)},
      {"print", json::object(), act(webview_action::print)},
      {"clear_all_browsing_data", json::object(), act(webview_action::clear_browsing_data)},
      {"set_webview_zoom", {{"value", 1.5}}, "set_webview_zoom other 1.5"},
      {"set_webview_background_color", {{"color", "#fff"}}, "set_webview_background_color other 255,255,255,255"},
      {"set_webview_background_color", {{"color", nullptr}}, "set_webview_background_color other none"},
  };
  // Each row is copied because the label is added to its body. Naming "other" shows that the
  // action does not fall back to the caller's webview.
  for (auto r : rows) {
    SCOPED_TRACE(r.command);
    loop.calls.clear();
    r.body["label"] = "other";
    EXPECT_EQ(json_of(run(r.command, r.body)), json(nullptr));
    EXPECT_EQ(loop.calls, std::vector<std::string>{r.call});
  }
  // A numeric string is refused, not converted.
  EXPECT_EQ(error_of(run("set_webview_zoom", {{"value", "2"}})),
            "invalid args `value` for command `set_webview_zoom`: invalid type: string \"2\", expected f64");
}

TEST_F(WebviewCommands, WhatThisPlatformLacksSaysSo) {
  loop.calls.clear();
  for (const char* command :
       {"set_webview_size", "set_webview_position", "set_webview_auto_resize", "create_webview", "reparent"}) {
    SCOPED_TRACE(command);
    // Only the ending is fixed, so the start of the message may differ from command to command.
    EXPECT_TRUE(error_of(run(command, {{"value", nullptr}})).ends_with(" is not available on this platform"));
  }
  EXPECT_TRUE(loop.calls.empty());
}

TEST_F(WebviewCommands, CreateWebviewWindowMakesBoth) {
  ASSERT_TRUE(run("create_webview_window", {{"options", {{"label", "third"}, {"url", "https://example.com/"}}}}));
  // The order matters: the window has to exist before a webview is placed in it.
  EXPECT_EQ(loop.calls, (std::vector<std::string>{"create_window third", "create_webview third"}));
  // An answer of any size shows that the new webview can be found by its label. Nothing has laid
  // it out, so both sides are 0.
  EXPECT_EQ(json_of(run("webview_size", {{"label", "third"}})), (json{{"width", 0}, {"height", 0}}));
}

}  // namespace
}  // namespace korvandel::commands::webview
