// The GTK layer's windows on a real display, checked against what the X server and the
// window manager (openbox, started by test_platform.py for the cases that say so) see.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "layer_test_support.hpp"
#include "platform/platform.hpp"
#include "x_watch.hpp"

namespace korvandel::platform {
namespace {

using namespace std::chrono_literals;
using layer_test::child_process;
using layer_test::driven_loop;
using layer_test::page_messages;
using layer_test::run_command;
using layer_test::test_window;
using layer_test::x_frame_of;
using layer_test::x_geometry_of;
using layer_test::x_property_watch;
using layer_test::x_window;

const std::string title_prefix = "korvandel-layer-test-";

position at(int x, int y) { return {double(x), double(y)}; }

bool moved_to(const loop_event& e, const std::string& label, position where) {
  return e.type == loop_event::kind::moved && e.label == label && e.position == where;
}

// ---- geometry (openbox) ----

// The content area is the client window, the frame is the window manager's window around
// it, border included.
TEST(WindowGeometry, ContentAndFrameAsTheXServerHasThem) {
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("geo")); }));
    const std::string id = x_window(title_prefix + "geo");
    // The frame's corner goes where it is asked to be.
    ASSERT_TRUE(loop.main([&] { return p.set_window_position("geo", {100, 80}); }));
    ASSERT_TRUE(loop.wait_for([](const loop_event& e) { return moved_to(e, "geo", {100, 80}); }));
    auto s = loop.main([&] { return p.query_window("geo"); });
    ASSERT_TRUE(s);
    auto content = x_geometry_of(id), frame = x_geometry_of(x_frame_of(id));
    ASSERT_NE(x_frame_of(id), id) << "openbox did not frame the window";
    EXPECT_EQ(s->inner_position, at(content.x, content.y));
    EXPECT_EQ(s->inner_size, (size{400, 300}));
    EXPECT_EQ(s->inner_size, (size{double(content.width), double(content.height)}));
    EXPECT_EQ(s->outer_position, at(frame.x - frame.border, frame.y - frame.border));
    EXPECT_EQ(s->outer_size, (size{double(frame.width + 2 * frame.border), double(frame.height + 2 * frame.border)}));
    EXPECT_EQ(s->outer_position, at(100, 80));
    EXPECT_GT(s->inner_position.y, s->outer_position.y) << "no title bar above the content";
  });
}

bool holds(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// openbox takes the frame's border away from a maximized window: the answer is checked once
// the frame's extents have changed too.
// At scale 2 (GDK_SCALE=2) the layer takes sizes and positions in logical pixels, the X
// server has twice as many, and every answer and event is in physical pixels.
TEST(WindowGeometry, AtScaleTwoSettersTakeLogicalPixelsAndAnswersArePhysical) {
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("scaled")); }));  // 400 x 300 logical
    const std::string id = x_window(title_prefix + "scaled");
    auto s = loop.main([&] { return p.query_window("scaled"); });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->scale_factor, 2);
    EXPECT_EQ(s->inner_size, (size{800, 600}));

    ASSERT_TRUE(loop.main([&] { return p.set_window_inner_size("scaled", {500, 350}); }));
    ASSERT_TRUE(loop.wait_for([](const loop_event& e) {
      return e.type == loop_event::kind::resized && e.label == "scaled" && e.size == size{1000, 700};
    }));
    const auto content = x_geometry_of(id);
    EXPECT_EQ(content.width, 1000);
    EXPECT_EQ(content.height, 700);

    ASSERT_TRUE(loop.main([&] { return p.set_window_position("scaled", {60, 40}); }));
    ASSERT_TRUE(loop.wait_for([](const loop_event& e) { return moved_to(e, "scaled", {120, 80}); }));
    EXPECT_EQ(loop.main([&] { return p.query_window("scaled"); })->outer_position, at(120, 80));

    // WM_NORMAL_HINTS: flags (the minimum size is 1 << 4), four unused words, then the
    // minimum width and height.
    x_property_watch x(id);
    ASSERT_TRUE(loop.main([&] { return p.set_window_min_size("scaled", size{450, 320}); }));
    EXPECT_TRUE(x.wait("WM_NORMAL_HINTS", [](const std::vector<std::string>& v) {
      return v.size() > 6 && (std::stoul(v[0]) & 16) != 0 && v[5] == "900" && v[6] == "640";
    }));
  });
}

TEST(WindowGeometry, MaximizedFillsTheWorkAreaAndComesBack) {
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("max")); }));
    x_property_watch wm(x_window(title_prefix + "max"));
    const auto framed = wm.values("_NET_FRAME_EXTENTS");
    ASSERT_EQ(framed.size(), 4u) << "openbox did not frame the window";
    loop.forget();
    ASSERT_TRUE(loop.main([&] { return p.act_on_window("max", window_action::maximize); }));
    ASSERT_TRUE(wm.wait("_NET_WM_STATE", [](const auto& v) { return holds(v, "_NET_WM_STATE_MAXIMIZED_VERT"); }));
    ASSERT_TRUE(wm.wait("_NET_FRAME_EXTENTS", [&](const auto& v) { return v != framed; }));
    ASSERT_TRUE(loop.wait_for(loop_event::kind::resized, "max"));
    auto s = loop.main([&] { return p.query_window("max"); });
    auto screens = loop.main([&] { return p.monitors(); });
    ASSERT_TRUE(s);
    ASSERT_TRUE(screens);
    ASSERT_EQ(screens->size(), 1u);
    EXPECT_TRUE(s->maximized);
    EXPECT_EQ(s->outer_size, screens->front().work_area_size);
    EXPECT_EQ(s->outer_position, screens->front().work_area_position);

    ASSERT_TRUE(loop.main([&] { return p.act_on_window("max", window_action::unmaximize); }));
    ASSERT_TRUE(wm.wait("_NET_WM_STATE", [](const auto& v) { return !holds(v, "_NET_WM_STATE_MAXIMIZED_VERT"); }));
    ASSERT_TRUE(wm.wait("_NET_FRAME_EXTENTS", [&](const auto& v) { return v == framed; }));
    ASSERT_TRUE(loop.wait_for([](const loop_event& e) {
      return e.type == loop_event::kind::resized && e.label == "max" && e.size == size{400, 300};
    }));
    s = loop.main([&] { return p.query_window("max"); });
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->maximized);
    EXPECT_EQ(s->inner_size, (size{400, 300}));
  });
}

// ---- actions ----

// Without a window manager GDK moves and resizes the window itself while it holds the
// pointer, so the window follows the pointer as soon as the call returns. The page says
// when the press has reached it (and so the layer).
TEST(WindowActions, MovesAndResizesStartFromTheHeldButton) {
  driven_loop loop(KORVANDEL_TEST_RESOURCES_DIR);
  page_messages page;
  loop.run([&] {
    auto& p = *loop.p;
    window_description w = test_window("drag");
    w.initial_position = position{50, 60};
    ASSERT_TRUE(loop.main([&] { return p.create_window(w); }));
    webview_description v;
    v.label = "drag-view";
    v.window_label = "drag";
    v.url = "korvtest://page/";
    v.schemes.push_back({"korvtest", layer_test::serve_page(R"(<!doctype html><body><script>
addEventListener('mousedown', () => window.ipc.postMessage('down'));
window.ipc.postMessage('ready');
</script></body>)")});
    v.on_message = page.handler();
    ASSERT_TRUE(loop.main([&] { return p.create_webview(v); }));
    x_window(title_prefix + "drag");
    ASSERT_TRUE(page.wait("ready"));
    auto failed = loop.main([&] { return p.act_on_window("drag", window_action::start_dragging); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "no mouse button is held down on the window");

    // A press on the page, a move of the pointer, a release.
    run_command("xdotool mousemove 250 210 mousedown 1");
    ASSERT_TRUE(page.wait("down"));
    ASSERT_TRUE(loop.main([&] { return p.act_on_window("drag", window_action::start_dragging); }));
    run_command("xdotool mousemove 310 250 mouseup 1");
    ASSERT_TRUE(loop.wait_for([](const loop_event& e) { return moved_to(e, "drag", {110, 100}); })) << loop.seen();

    run_command("xdotool mousemove 300 250 mousedown 1");
    ASSERT_TRUE(page.wait("down", 2));
    ASSERT_TRUE(loop.main([&] { return p.start_resize_dragging("drag", resize_edge::south_east); }));
    run_command("xdotool mousemove 350 280 mouseup 1");
    ASSERT_TRUE(loop.wait_for([](const loop_event& e) {
      return e.type == loop_event::kind::resized && e.label == "drag" && e.size == size{450, 330};
    })) << loop.seen();
    // The press is used up by the resize it started.
    EXPECT_FALSE(loop.main([&] { return p.start_resize_dragging("drag", resize_edge::north); }));
  });
}

// The user clicks the window, then another program's window, which takes the focus: the
// window's last user action is older than the other program's. Focusing the window brings
// it back in front, with the keyboard focus.
TEST(WindowActions, FocusComesBackFromAnotherProgram) {
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("front")); }));
    ASSERT_TRUE(loop.wait_for(loop_event::kind::focused, "front"));
    run_command("xdotool mousemove --window " + x_window(title_prefix + "front") + " 20 20 click 1");
    loop.forget();
    child_process other({"xmessage", "-title", "other-program", "in front"});
    run_command("xdotool mousemove --window " + x_window("other-program") + " 5 5 click 1");
    ASSERT_TRUE(loop.wait_for(loop_event::kind::blurred, "front"));
    auto s = loop.main([&] { return p.query_window("front"); });
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->focused);
    loop.forget();
    ASSERT_TRUE(loop.main([&] { return p.act_on_window("front", window_action::focus); }));
    ASSERT_TRUE(loop.wait_for(loop_event::kind::focused, "front"));
    s = loop.main([&] { return p.query_window("front"); });
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->focused);
  });
}

// ---- settings ----

TEST(WindowSettings, KeptSettingsAnswerAsSet) {
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    window_description w = test_window("kept");
    w.always_on_top = true;
    w.closable = false;
    w.maximizable = false;
    ASSERT_TRUE(loop.main([&] { return p.create_window(w); }));
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("plain")); }));
    auto s = loop.main([&] { return p.query_window("kept"); });
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->always_on_top);
    EXPECT_FALSE(s->closable);
    EXPECT_FALSE(s->maximizable);
    EXPECT_TRUE(s->minimizable);
    EXPECT_TRUE(s->enabled);

    struct kept {
      window_flag flag;
      bool window_state::*answer;
    };
    const kept cases[] = {
        {window_flag::enabled, &window_state::enabled},
        {window_flag::always_on_top, &window_state::always_on_top},
        {window_flag::closable, &window_state::closable},
        {window_flag::maximizable, &window_state::maximizable},
        {window_flag::minimizable, &window_state::minimizable},
        {window_flag::resizable, &window_state::resizable},
        {window_flag::decorations, &window_state::decorated},
    };
    for (const auto& c : cases) {
      for (bool on : {false, true, false}) {
        ASSERT_TRUE(loop.main([&] { return p.set_window_flag("kept", c.flag, on); }));
        s = loop.main([&] { return p.query_window("kept"); });
        ASSERT_TRUE(s);
        EXPECT_EQ((*s).*c.answer, on) << "flag " << int(c.flag) << " set to " << on;
      }
    }
    // Above and below exclude each other.
    ASSERT_TRUE(loop.main([&] { return p.set_window_flag("kept", window_flag::always_on_top, true); }));
    ASSERT_TRUE(loop.main([&] { return p.set_window_flag("kept", window_flag::always_on_bottom, true); }));
    EXPECT_FALSE(loop.main([&] { return p.query_window("kept"); })->always_on_top);

    for (auto flag : {window_flag::shadow, window_flag::content_protected}) {
      auto refused = loop.main([&] { return p.set_window_flag("kept", flag, true); });
      ASSERT_FALSE(refused);
      EXPECT_TRUE(refused.error().message.ends_with(" is not available on this platform")) << refused.error().message;
    }
    auto unknown = loop.main([&] { return p.set_window_flag("nowhere", window_flag::enabled, true); });
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "window not found");

    // A window's own theme is its alone, though GTK's preference is one for all windows.
    EXPECT_EQ(loop.main([&] { return p.query_window("kept"); })->theme, appearance::light);
    ASSERT_TRUE(loop.main([&] { return p.set_window_theme("kept", appearance::dark); }));
    EXPECT_EQ(loop.main([&] { return p.query_window("kept"); })->theme, appearance::dark);
    EXPECT_EQ(loop.main([&] { return p.query_window("plain"); })->theme, appearance::light);
    ASSERT_TRUE(loop.main([&] { return p.set_window_theme("kept", std::nullopt); }));
    EXPECT_EQ(loop.main([&] { return p.query_window("kept"); })->theme, appearance::light);
  });
}

// What the window manager makes of the settings, as it publishes them on the window.
TEST(WindowSettings, SettingsReachTheWindowManager) {
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("wm")); }));
    x_property_watch wm(x_window(title_prefix + "wm"));
    struct effect {
      window_flag flag;
      bool on;
      const char* property;
      const char* value;
      bool held;
    };
    const effect cases[] = {
        {window_flag::always_on_top, true, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", true},
        {window_flag::always_on_top, false, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", false},
        {window_flag::always_on_bottom, true, "_NET_WM_STATE", "_NET_WM_STATE_BELOW", true},
        {window_flag::always_on_bottom, false, "_NET_WM_STATE", "_NET_WM_STATE_BELOW", false},
        {window_flag::skip_taskbar, true, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR", true},
        {window_flag::skip_taskbar, false, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_PAGER", false},
        {window_flag::visible_on_all_workspaces, true, "_NET_WM_DESKTOP", "4294967295", true},
        {window_flag::visible_on_all_workspaces, false, "_NET_WM_DESKTOP", "4294967295", false},
    };
    for (const auto& c : cases) {
      ASSERT_TRUE(loop.main([&] { return p.set_window_flag("wm", c.flag, c.on); }));
      EXPECT_TRUE(wm.wait(c.property, [&](const auto& v) { return holds(v, c.value) == c.held; }))
          << c.property << (c.held ? " without " : " still with ") << c.value;
    }
    // The buttons are the functions of the Motif hints (openbox keeps its buttons whatever
    // they say, other window managers follow them), listed one by one: without the bit
    // that means "all but these".
    struct button {
      window_flag flag;
      unsigned long function;
    };
    const button buttons[] = {
        {window_flag::maximizable, 16}, {window_flag::minimizable, 8}, {window_flag::closable, 32}};
    for (const auto& b : buttons) {
      for (bool on : {false, true}) {
        ASSERT_TRUE(loop.main([&] { return p.set_window_flag("wm", b.flag, on); }));
        EXPECT_TRUE(wm.wait("_MOTIF_WM_HINTS",
                            [&](const auto& v) {
                              unsigned long functions = v.size() == 5 ? std::stoul(v[1]) : 1;
                              return (functions & 1) == 0 && ((functions & b.function) != 0) == on;
                            }))
            << "function " << b.function << (on ? " not offered" : " still offered");
      }
    }
  });
}

// What GTK puts on the X window itself, without a window manager: the icon, the urgency
// hint; and the pointer grab as another client meets it.
TEST(WindowSettings, IconAttentionCursorAndGrabAsTheXServerHasThem) {
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("marks")); }));
    const std::string id = x_window(title_prefix + "marks");
    x_property_watch x(id);
    // Two pixels: opaque red, half-transparent blue; the property holds ARGB words.
    rgba_image icon{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
    ASSERT_TRUE(loop.main([&] { return p.set_window_icon("marks", icon); }));
    EXPECT_TRUE(x.wait("_NET_WM_ICON", [](const auto& v) {
      return v == std::vector<std::string>{"2", "1", std::to_string(0xffff0000UL), std::to_string(0x800000ffUL)};
    }));
    ASSERT_TRUE(loop.main([&] { return p.set_window_icon("marks", std::nullopt); }));
    EXPECT_TRUE(x.wait("_NET_WM_ICON", [](const auto& v) { return v.empty(); }));
    rgba_image wrong{2, 2, {1, 2, 3, 4}};
    EXPECT_FALSE(loop.main([&] { return p.set_window_icon("marks", wrong); }));

    // WM_HINTS: flags first; the urgency flag is 1 << 8.
    auto urgent = [](const std::vector<std::string>& v) { return !v.empty() && (std::stoul(v[0]) & 256) != 0; };
    ASSERT_TRUE(loop.main([&] { return p.request_user_attention("marks", attention::critical); }));
    EXPECT_TRUE(x.wait("WM_HINTS", urgent));
    ASSERT_TRUE(loop.main([&] { return p.request_user_attention("marks", std::nullopt); }));
    EXPECT_TRUE(x.wait("WM_HINTS", [&](const auto& v) { return !v.empty() && !urgent(v); }));

    EXPECT_TRUE(loop.main([&] { return p.set_cursor_icon("marks", "pointer"); }));
    auto unknown = loop.main([&] { return p.set_cursor_icon("marks", "no-such-cursor"); });
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "there is no cursor named `no-such-cursor`");

    EXPECT_FALSE(layer_test::x_pointer_grabbed());
    ASSERT_TRUE(loop.main([&] { return p.set_window_flag("marks", window_flag::cursor_grab, true); }));
    EXPECT_TRUE(layer_test::x_pointer_grabbed());
    ASSERT_TRUE(loop.main([&] { return p.set_window_flag("marks", window_flag::cursor_grab, false); }));
    EXPECT_FALSE(layer_test::x_pointer_grabbed());
  });
}

}  // namespace
}  // namespace korvandel::platform
