// The window command set on the fake platform: which window a command acts on, the
// answers' shapes, the maximise toggles, the badge, and the window settings.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/table/handled_check.hpp"
#include "commands/window/command_list.hpp"
#include "commands/window/window_set.hpp"
#include "tests/unit/commands/window/window_fixture.hpp"

namespace korvandel::commands::window {
namespace {

using json = nlohmann::json;
using namespace korvandel::testing;
using platform::window_action;

// Exercises the window commands from their JSON arguments to the calls that reach the fake
// platform. Tests set up `loop.window_states`, `loop.displays` or `loop.cursor`, send a command
// through `run`, and compare the answer or the text collected in `loop.calls`. That text must
// match exactly, and `action_call` builds it for plain window actions from the label and the
// enumerator's number. The record grows across commands, so table-driven tests clear it before
// each row whose calls they compare.
std::string action_call(const std::string& label, window_action action) {
  return "act_on_window " + label + " " + std::to_string(static_cast<int>(action));
}

// Adds the window command set to the two-window fixture. Calls made through `run` come from
// webview "main", so a body without a label acts on window "main".
struct WindowCommands : two_windows {
  korvandel::app::command_set set = command_set();

  result<korvandel::app::reply> run(const std::string& command, json body = json::object()) {
    return invoke(set, app, command, std::move(body));
  }
};

TEST_F(WindowCommands, HandlesItsListOnTheWorkerPoolAndDeclinesTheOtherPlatformsCommands) {
  std::vector<std::string_view> handled;
  for (const auto& c : set.commands) {
    handled.push_back(c.name);
    EXPECT_EQ(c.mode, korvandel::app::execution::asynchronous) << c.name;
  }
  // A declined command must have no handler at all. Its name still counts in the check below, so
  // handled and declined names together have to cover the declared list.
  for (auto name : declined) EXPECT_EQ(set.find(name), nullptr) << name;
  handled.insert(handled.end(), declined.begin(), declined.end());
  auto checked = check_handled_commands(name, handled);
  EXPECT_TRUE(checked) << checked.error().message;
}

TEST_F(WindowCommands, LabelNamesTheWindowElseTheCallersOwn) {
  loop.window_states["main"].title = "Main";
  loop.window_states["other"].title = "Other";
  struct row {
    json body;
    json title;  // or the error text
    bool fails;
  };
  // A missing, null or empty label falls back to the caller's window. An unknown label or one of
  // the wrong type is an error and never falls back.
  const std::vector<row> rows{
      {json::object(), "Main", false},
      {{{"label", nullptr}}, "Main", false},
      {{{"label", ""}}, "Main", false},
      {{{"label", "main"}}, "Main", false},
      {{{"label", "other"}}, "Other", false},
      {{{"label", "nowhere"}}, "window not found", true},
      {{{"label", 5}}, "invalid args `label` for command `title`: invalid type: integer `5`, expected a string", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.body.dump());
    auto answer = run("title", r.body);
    if (r.fails) {
      EXPECT_EQ(error_of(answer), r.title);
    } else {
      EXPECT_EQ(json_of(answer), r.title);
    }
  }
}

TEST_F(WindowCommands, EveryCommandRefusesAnUnknownWindowBeforeTouchingAnything) {
  for (const auto& c : set.commands) {
    // Listing all windows and creating one do not act on an existing window, so an unknown label
    // is no error for them.
    if (c.name == "get_all_windows" || c.name == "create") continue;
    SCOPED_TRACE(c.name);
    // The coordinates are there for `monitor_from_point`. Commands that need a `value` get none
    // and must still answer "window not found", so the window is looked up before that argument is
    // judged.
    auto answer = run(c.name, {{"label", "nowhere"}, {"x", 0}, {"y", 0}});
    EXPECT_EQ(error_of(answer), "window not found");
  }
  EXPECT_TRUE(loop.calls.empty());
  // The badge belongs to the application and not to a window, yet `set_badge_count` must also
  // refuse an unknown label before changing it.
  EXPECT_FALSE(loop.badge.has_value());
}

TEST_F(WindowCommands, WithTheEventLoopGoneTheMainThreadDoesNotAnswer) {
  // A sample of the different kinds: a read, an action, the pointer, the badge, and a toggle that
  // reads state before it acts.
  for (const char* command : {"title", "set_focus", "cursor_position", "set_badge_count", "internal_toggle_maximize"}) {
    SCOPED_TRACE(command);
    // The test thread blocks until the command returns and so never serves the event loop. The
    // command has to give up with this error, since waiting for an answer would hang the test.
    EXPECT_EQ(error_of(without_loop(set, app, command, json::object())), "failed to receive message");
  }
  EXPECT_TRUE(loop.calls.empty());
}

TEST_F(WindowCommands, WorkersReachTheWindowsOnlyOnTheMainThread) {
  loop.window_states["other"].title = "Other";
  // Unlike `without_loop`, the main thread answers here, so a command issued from a worker
  // completes.
  auto title = loop.on_worker([&] { return run("title", {{"label", "other"}}); });
  EXPECT_EQ(json_of(title), "Other");
  EXPECT_TRUE(loop.on_worker([&] { return run("internal_toggle_maximize"); }));
  EXPECT_TRUE(loop.on_worker([&] {
    return run("set_size", {{"value", {{"Physical", {{"width", 800}, {"height", 600}}}}}});
  }));
  EXPECT_TRUE(loop.on_worker([&] { return run("available_monitors"); }));
  // The title and monitor reads leave no entry. Only the toggle and the resize are recorded, in
  // the order they were issued.
  EXPECT_EQ(loop.calls, (std::vector<std::string>{action_call("main", window_action::maximize),
                                                  "set_window_inner_size main 800x600"}));
  // Calls can succeed and still come from the wrong thread, so the fake's own flag is checked as
  // well.
  EXPECT_FALSE(loop.touched_off_main_thread);
}

TEST_F(WindowCommands, FactsComeInPhysicalPixelsWithWholeCoordinates) {
  auto& state = loop.window_states["main"];
  // Coordinates round to the nearest whole number, negative ones included: 10.4 becomes 10 and
  // -20.6 becomes -21. For sizes, 1280.5 becomes 1281.
  state.inner_position = {10.4, -20.6};
  state.outer_position = {0, -52};
  state.inner_size = {1280.5, 859.6};
  state.outer_size = {1280, 912};
  // A factor of 2 makes a mistaken conversion visible: 1280 by 912 must come back unchanged,
  // because the platform's values are already in physical pixels.
  state.scale_factor = 2;
  state.theme = platform::appearance::dark;
  state.focused = true;
  state.closable = false;
  const std::vector<std::pair<std::string, json>> rows{
      {"inner_position", {{"x", 10}, {"y", -21}}},
      {"outer_position", {{"x", 0}, {"y", -52}}},
      {"inner_size", {{"width", 1281}, {"height", 860}}},
      {"outer_size", {{"width", 1280}, {"height", 912}}},
      {"scale_factor", 2.0},
      {"theme", "dark"},
      {"is_focused", true},
      {"is_closable", false},
      {"is_resizable", true},
      {"is_minimized", false},
  };
  for (const auto& [command, expected] : rows) {
    SCOPED_TRACE(command);
    auto answer = json_of(run(command));
    EXPECT_EQ(answer, expected);
    if (answer.is_object()) {
      // The comparison above would accept 10.0 for 10, so the stored type is checked separately
      // for each member of an object.
      for (const auto& [key, v] : answer.items()) EXPECT_TRUE(v.is_number_integer()) << key;
    }
  }
  EXPECT_EQ(json_of(run("get_all_windows")), (json{"main", "other"}));
}

TEST_F(WindowCommands, DisplaysAndThePointer) {
  // The displays stand side by side: the left covers x from 0 to 1920, and the right starts at
  // 1920 and is 2560 wide. The left one's work area begins 32 pixels down, which makes it differ
  // from the full size.
  platform::monitor left;
  left.name = "DP-1";
  left.full_size = {1920, 1080};
  left.work_area_position = {0, 32};
  left.work_area_size = {1920, 1048};
  platform::monitor right;
  // This display is given no name, which must be answered as null.
  right.full_size = {2560, 1440};
  right.origin = {1920, 0};
  right.work_area_position = {1920, 0};
  right.work_area_size = {2560, 1440};
  right.scale_factor = 2;
  right.primary = true;
  loop.displays = {left, right};
  const json left_json = {
      {"name", "DP-1"},
      {"size", {{"width", 1920}, {"height", 1080}}},
      {"position", {{"x", 0}, {"y", 0}}},
      {"workArea", {{"position", {{"x", 0}, {"y", 32}}}, {"size", {{"width", 1920}, {"height", 1048}}}}},
      {"scaleFactor", 1.0},
  };
  const json right_json = {
      {"name", nullptr},
      {"size", {{"width", 2560}, {"height", 1440}}},
      {"position", {{"x", 1920}, {"y", 0}}},
      {"workArea", {{"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1440}}}}},
      {"scaleFactor", 2.0},
  };
  EXPECT_EQ(json_of(run("available_monitors")), (json{left_json, right_json}));
  EXPECT_EQ(json_of(run("primary_monitor")), right_json);

  struct point {
    double x, y;
    json monitor;
  };
  // Left and top edges belong to a display, right and bottom edges do not. So x 1919.5 is still on
  // the left display and 1920 is on the right one. The point (100, 1080) is just below the left
  // display and on neither.
  for (const auto& p : std::vector<point>{{100, 100, left_json},
                                          {1919.5, 1079.5, left_json},
                                          {1920, 0, right_json},
                                          {-1, 0, nullptr},
                                          {100, 1080, nullptr}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    EXPECT_EQ(json_of(run("monitor_from_point", {{"x", p.x}, {"y", p.y}})), p.monitor);
  }
  EXPECT_EQ(error_of(run("monitor_from_point", {{"x", "1"}, {"y", 0}})),
            "invalid args `x` for command `monitor_from_point`: invalid type: string \"1\", expected f64");

  // The window's outer position picks its display: x 2000 lies between 1920 and 4480, so it is the
  // right one. The position in the next step lies on no display and gives null.
  loop.window_states["other"].outer_position = {2000, 100};
  EXPECT_EQ(json_of(run("current_monitor", {{"label", "other"}})), right_json);
  loop.window_states["other"].outer_position = {-5000, 0};
  EXPECT_EQ(json_of(run("current_monitor", {{"label", "other"}})), json(nullptr));

  // The remaining display is not marked primary, so the answer is null and the first display is
  // not used in its place.
  loop.displays = {left};
  EXPECT_EQ(json_of(run("primary_monitor")), json(nullptr));

  loop.cursor = {12.5, 7};
  auto cursor = json_of(run("cursor_position", {{"label", "other"}}));
  EXPECT_EQ(cursor, (json{{"x", 12.5}, {"y", 7.0}}));
  // The pointer keeps its fractions, unlike window positions, so even a whole 7 must be sent as a
  // floating-point number.
  EXPECT_TRUE(cursor["y"].is_number_float());
}

TEST_F(WindowCommands, DoubleClickToggleFollowsTheWindowsSettingsThePlainToggleDoesNot) {
  struct row {
    bool resizable, maximized, maximizable;
    // An empty value means that the command must succeed without making any call.
    std::optional<window_action> drag_region, plain;
  };
  const auto maximize = window_action::maximize, unmaximize = window_action::unmaximize;
  // The drag-region toggle acts only on a resizable window that is either maximized already or
  // maximizable. A resizable, maximized but not maximizable window can thus still be restored. The
  // plain toggle looks only at whether the window is maximized.
  const std::vector<row> rows{
      {false, false, true, std::nullopt, maximize}, {false, true, true, std::nullopt, unmaximize},
      {true, true, false, unmaximize, unmaximize},  {true, false, true, maximize, maximize},
      {true, false, false, std::nullopt, maximize},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.resizable << r.maximized << r.maximizable);
    for (const auto& [command, expected] :
         {std::pair{"internal_toggle_maximize", r.drag_region}, std::pair{"toggle_maximize", r.plain}}) {
      auto& state = loop.window_states["main"];
      // Set again for each command and not once per row, because a toggle changes the fake's
      // `maximized` state and would affect the command after it.
      state.resizable = r.resizable;
      state.maximized = r.maximized;
      state.maximizable = r.maximizable;
      loop.calls.clear();
      EXPECT_EQ(json_of(run(command)), json(nullptr));
      EXPECT_EQ(loop.calls,
                expected ? std::vector<std::string>{action_call("main", *expected)} : std::vector<std::string>{})
          << command;
    }
  }
  // Twice returns the window to where it was.
  loop.window_states["main"] = {};
  // The state was reset to its defaults, which allow the drag-region toggle to act in both
  // directions.
  ASSERT_TRUE(run("internal_toggle_maximize"));
  EXPECT_TRUE(loop.window_states["main"].maximized);
  ASSERT_TRUE(run("internal_toggle_maximize"));
  EXPECT_FALSE(loop.window_states["main"].maximized);
}

TEST_F(WindowCommands, BadgeCountIsTheApplicationsWhateverTheLabel) {
  struct row {
    json body;
    std::string outcome;  // the recorded call, or the error
  };
  // Zero and negative counts are passed on as numbers, while null or a missing value clears the
  // badge. 9223372036854775807 is the largest signed 64-bit value, so one more is refused and does
  // not wrap. Strings and fractions are not converted.
  const std::vector<row> rows{
      {{{"value", 5}}, "set_badge_count 5"},
      {{{"value", 0}, {"label", "other"}}, "set_badge_count 0"},
      {{{"value", -3}}, "set_badge_count -3"},
      {{{"value", 9223372036854775807LL}}, "set_badge_count 9223372036854775807"},
      {{{"value", nullptr}}, "set_badge_count none"},
      {json::object(), "set_badge_count none"},
      {{{"value", "5"}},
       "invalid args `value` for command `set_badge_count`: invalid type: string \"5\", expected i64"},
      {{{"value", 1.5}},
       "invalid args `value` for command `set_badge_count`: invalid type: floating point `1.5`, expected i64"},
      {{{"value", 9223372036854775808ULL}},
       "invalid args `value` for command `set_badge_count`: invalid value: integer `9223372036854775808`, expected "
       "i64"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.body.dump());
    loop.calls.clear();
    auto answer = run("set_badge_count", r.body);
    // Recorded calls begin with the command's name and the errors with "invalid args", so the
    // start of the text tells which outcome the row expects.
    if (r.outcome.starts_with("set_badge_count")) {
      EXPECT_EQ(json_of(answer), json(nullptr));
      EXPECT_EQ(loop.calls, std::vector<std::string>{r.outcome});
      // The badge is set under the configured application identifier, even in the row that names
      // window "other".
      EXPECT_EQ(loop.badge_identifier, app.config().identifier);
    } else {
      EXPECT_EQ(error_of(answer), r.outcome);
      EXPECT_TRUE(loop.calls.empty());
    }
  }
}

TEST_F(WindowCommands, ActionsReachTheNamedWindow) {
  const std::vector<std::pair<std::string, window_action>> rows{
      {"set_focus", window_action::focus},
      {"show", window_action::show},
      {"unminimize", window_action::unminimize},
      {"hide", window_action::hide},
      {"center", window_action::center},
      {"minimize", window_action::minimize},
      {"maximize", window_action::maximize},
      {"unmaximize", window_action::unmaximize},
      {"start_dragging", window_action::start_dragging},
      {"close", window_action::close},
      {"destroy", window_action::destroy},
  };
  for (const auto& [command, action] : rows) {
    SCOPED_TRACE(command);
    loop.calls.clear();
    EXPECT_EQ(json_of(run(command, {{"label", "other"}})), json(nullptr));
    // Comparing the whole record also rules out extra calls and calls to the caller's own window.
    EXPECT_EQ(loop.calls, std::vector<std::string>{action_call("other", action)});
  }
}

TEST_F(WindowCommands, SettingsReachThePlatformInLogicalPixels) {
  // With a factor of 2, physical values are halved on their way to the platform: 800 by 600
  // arrives as 400 by 300, and (40, -20) as (20, -10). Logical values pass through unchanged.
  loop.window_states["main"].scale_factor = 2;
  const auto flag = [](platform::window_flag f, bool on) {
    return "set_window_flag main " + std::to_string(static_cast<int>(f)) + (on ? " on" : " off");
  };
  const auto logical = [](json v) { return json{{"Logical", std::move(v)}}; };
  const auto physical = [](json v) { return json{{"Physical", std::move(v)}}; };
  const json wh = {{"width", 800}, {"height", 600}};
  const json xy = {{"x", 40}, {"y", -20}};
  struct row {
    std::string command;
    json value;
    std::string call;
  };
  // Null clears a limit, theme, icon or attention request, and is recorded as "none". Names are
  // translated as well: the cursor `hand` becomes `pointer`, and `notAllowed` becomes
  // `not-allowed`. The attention type is accepted as an object or as a number. The icon has 2 * 3
  // * 4 = 24 bytes, four for each pixel.
  const std::vector<row> rows{
      {"set_title", "Second", "set_window_title main Second"},
      {"set_size", logical(wh), "set_window_inner_size main 800x600"},
      {"set_size", physical(wh), "set_window_inner_size main 400x300"},
      {"set_min_size", physical(wh), "set_window_min_size main 400x300"},
      {"set_min_size", nullptr, "set_window_min_size main none"},
      {"set_max_size", logical(wh), "set_window_max_size main 800x600"},
      {"set_position", physical(xy), "set_window_position main 20,-10"},
      {"set_cursor_position", logical(xy), "set_cursor_position main 40,-20"},
      {"set_fullscreen", true, action_call("main", window_action::enter_fullscreen)},
      {"set_fullscreen", false, action_call("main", window_action::leave_fullscreen)},
      {"set_resizable", false, flag(platform::window_flag::resizable, false)},
      {"set_always_on_top", true, flag(platform::window_flag::always_on_top, true)},
      {"set_ignore_cursor_events", true, flag(platform::window_flag::ignore_cursor_events, true)},
      {"set_theme", "dark", "set_window_theme main dark"},
      {"set_theme", nullptr, "set_window_theme main none"},
      {"request_user_attention", {{"type", "Critical"}}, "request_user_attention main critical"},
      {"request_user_attention", 2, "request_user_attention main informational"},
      {"request_user_attention", nullptr, "request_user_attention main none"},
      {"start_resize_dragging", "NorthWest",
       "start_resize_dragging main " + std::to_string(static_cast<int>(platform::resize_edge::north_west))},
      {"set_cursor_icon", "hand", "set_cursor_icon main pointer"},
      {"set_cursor_icon", "notAllowed", "set_cursor_icon main not-allowed"},
      {"set_icon",
       {{"rgba", std::vector<int>(2 * 3 * 4, 255)}, {"width", 2}, {"height", 3}},
       "set_window_icon main 2x3"},
      {"set_icon", nullptr, "set_window_icon main none"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command + " " + r.value.dump());
    loop.calls.clear();
    // Each of these settings takes its argument under the key `value`, whatever its type.
    EXPECT_EQ(json_of(run(r.command, {{"value", r.value}})), json(nullptr));
    EXPECT_EQ(loop.calls, std::vector<std::string>{r.call});
  }
}

TEST_F(WindowCommands, SizeConstraintsSetBothLimits) {
  loop.window_states["main"].scale_factor = 2;
  // Each side carries its own unit, so a limit can mix them. At a factor of 2, the physical width
  // of 2000 becomes 1000 while the logical height stays 900.
  ASSERT_TRUE(run("set_size_constraints", {{"value",
                                            {{"minWidth", {{"Logical", 300}}},
                                             {"minHeight", nullptr},
                                             {"maxWidth", {{"Physical", 2000}}},
                                             {"maxHeight", {{"Logical", 900}}}}}}));
  // The minimum is set before the maximum. A side that is null becomes 0 when the other side of
  // the same limit is given, hence 300x0.
  EXPECT_EQ(loop.calls,
            (std::vector<std::string>{"set_window_min_size main 300x0", "set_window_max_size main 1000x900"}));
  loop.calls.clear();
  // With neither side given, a limit is removed and not set to 0x0. Both calls are still made, so
  // limits set earlier do not linger.
  ASSERT_TRUE(run("set_size_constraints", {{"value", json::object()}}));
  EXPECT_EQ(loop.calls, (std::vector<std::string>{"set_window_min_size main none", "set_window_max_size main none"}));
}

TEST_F(WindowCommands, BackgroundColourArrivesUnderColorInAnyColourForm) {
  // The three forms describe one colour, 18 being hexadecimal 12. Where no alpha is given it
  // becomes 255, so all three must produce the same call.
  for (const auto& color :
       {json("#121212"), json({18, 18, 18}), json({{"red", 18}, {"green", 18}, {"blue", 18}, {"alpha", 255}})}) {
    loop.calls.clear();
    ASSERT_TRUE(run("set_background_color", {{"color", color}})) << color.dump();
    EXPECT_EQ(loop.calls, std::vector<std::string>{"set_window_background_color main 18,18,18,255"});
  }
  // Five digits match none of the accepted lengths.
  EXPECT_EQ(error_of(run("set_background_color", {{"color", "#12345"}})),
            "invalid args `color` for command `set_background_color`: Invalid hex color length, must be either 3, 6 "
            "or 8, for example: #fff, #ffffff, or #ffffffff");
}

TEST_F(WindowCommands, MalformedSettingsAreArgumentErrors) {
  struct row {
    std::string command;
    json value;
    std::string detail;
  };
  // Each row breaks one thing: a missing field, an unknown variant, a null where a size is
  // required, or the wrong type. A null size is refused here although `set_min_size` accepts null
  // to clear its limit.
  const std::vector<row> rows{
      {"set_size", {{"Logical", {{"width", 1}}}}, "missing field `height`"},
      {"set_size",
       {{"Scaled", {{"width", 1}, {"height", 1}}}},
       "unknown variant `Scaled`, expected `Physical` or `Logical`"},
      {"set_size", nullptr, "invalid type: null, expected enum Size"},
      {"set_fullscreen", "yes", "invalid type: string \"yes\", expected a boolean"},
      {"set_theme", "blue", "unknown variant `blue`, expected one of `light`, `dark`"},
      {"start_resize_dragging", "Up",
       "unknown variant `Up`, expected one of `East`, `North`, `NorthEast`, `NorthWest`, `South`, `SouthEast`, "
       "`SouthWest`, `West`"},
      {"set_icon", "icon.png", "expected RGBA image data, found a file path"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    auto answer = error_of(run(r.command, {{"value", r.value}}));
    // Only the end is compared, because the text before it differs with the command.
    EXPECT_TRUE(answer.ends_with(r.detail)) << answer;
  }
  // One pixel needs four bytes and only three are given. The arguments have the right types, so
  // the message is about the icon itself.
  EXPECT_EQ(error_of(run("set_icon", {{"value", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}}})),
            "the icon's size does not match its pixels");
  // Covers the whole test: none of the refused settings may have reached the platform.
  EXPECT_TRUE(loop.calls.empty());
}

TEST_F(WindowCommands, WhatThisPlatformLacksSaysSo) {
  for (const char* command : {"set_effects", "set_simple_fullscreen", "set_title_bar_style", "set_badge_label",
                              "set_overlay_icon", "set_progress_bar"}) {
    SCOPED_TRACE(command);
    // The commands exist and answer with an explanation, so a page can tell them from a command
    // that is not found.
    EXPECT_TRUE(error_of(run(command, {{"value", nullptr}})).ends_with(" is not available on this platform"));
  }
  EXPECT_TRUE(loop.calls.empty());
}

TEST_F(WindowCommands, CreateMakesAWindowWithItsWebviewFromAWindowEntry) {
  std::vector<std::string> prepared;
  // The callback keeps a reference to `prepared`, so that vector has to outlive every window
  // creation in this test.
  app.state()->webview_preparers.push_back(
      [&prepared](const korvandel::app::app_handle&, platform::webview_description& w) {
        prepared.push_back(w.label);
      });
  ASSERT_TRUE(run("create", {{"options", {{"label", "third"}, {"url", "https://example.com/"}, {"title", "Third"}}}}));
  // The window comes first, since the webview is created inside it.
  EXPECT_EQ(loop.calls, (std::vector<std::string>{"create_window third", "create_webview third"}));
  // One options object feeds both parts: the title goes to the window and the URL to the webview.
  EXPECT_EQ(loop.windows.back().title, "Third");
  EXPECT_EQ(loop.webviews.back().url, "https://example.com/");
  EXPECT_EQ(prepared, std::vector<std::string>{"third"});
  // The application's own register must know the pair too, because later commands find windows and
  // webviews by label there.
  EXPECT_TRUE(app.windows().has_window("third"));
  EXPECT_EQ(app.windows().window_of_webview("third"), "third");

  // "other" was opened by the fixture. A label already in use is refused, and the existing window
  // is not reused.
  EXPECT_EQ(error_of(run("create", {{"options", {{"label", "other"}}}})), "a window with label `other` already exists");
  EXPECT_TRUE(error_of(run("create", {{"options", {{"label", "fourth"}, {"bogus", 1}}}}))
                  .starts_with("invalid args `options` for command `create`: unknown field `bogus`"));
  // The unknown field is refused before anything is registered, so the label stays free.
  EXPECT_FALSE(app.windows().has_window("fourth"));
}

}  // namespace
}  // namespace korvandel::commands::window
