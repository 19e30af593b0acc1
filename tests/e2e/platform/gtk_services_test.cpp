// The GTK layer's displays, webviews and launcher badge on a real display, checked against
// what the X server, the pages and the session bus (dbus-run-session, started by
// test_platform.py for the cases that say so) see.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layer_test_support.hpp"
#include "platform/platform.hpp"

namespace korvandel::platform {
namespace {

using namespace std::chrono_literals;
using layer_test::child_process;
using layer_test::driven_loop;
using layer_test::page_messages;
using layer_test::run_command;
using layer_test::test_window;
using layer_test::x_geometry_of;
using layer_test::x_window;

// Each test runs its body inside loop.run, sends its platform calls through loop.main, and then
// compares the outcome with a second witness: the X server's geometry and pointer, messages posted
// by a page, or what dbus-monitor and gdbus print. Shell commands and waits stay outside
// loop.main. A failed ASSERT leaves only the lambda it stands in, so it ends the body given to
// loop.run. This prefix and a label make the title by which x_window looks a window up.
const std::string title_prefix = "korvandel-layer-test-";

// The casts are needed because braces refuse to narrow an int variable to double.
position at(int x, int y) { return {double(x), double(y)}; }

// ---- displays ----

// Xvfb has one screen, which is the one monitor, and (without a window manager) all of it
// is free for windows.
TEST(Displays, MonitorsPointerAndTheWindowsMonitor) {
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    // The root window covers the whole X screen, so its size is the reference for the monitor's. A
    // width of zero would make the comparisons below meaningless.
    auto root = x_geometry_of("root");
    ASSERT_GT(root.width, 0);
    auto screens = loop.main([&] { return p.monitors(); });
    ASSERT_TRUE(screens);
    ASSERT_EQ(screens->size(), 1u);
    const monitor& m = screens->front();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(m.full_size, (size{double(root.width), double(root.height)}));
    EXPECT_EQ(m.origin, at(0, 0));
    EXPECT_EQ(m.work_area_size, m.full_size);
    EXPECT_EQ(m.work_area_position, at(0, 0));
    EXPECT_EQ(m.scale_factor, 1);
    EXPECT_TRUE(m.primary);

    window_description w = test_window("shown");
    w.initial_position = position{30, 40};
    ASSERT_TRUE(loop.main([&] { return p.create_window(w); }));
    x_window(title_prefix + "shown");
    auto holding = loop.main([&] { return p.window_monitor("shown"); });
    ASSERT_TRUE(holding);
    // Two layers are checked: the outer result says whether the query worked, the inner optional
    // whether a monitor was found.
    ASSERT_TRUE(holding->has_value());
    EXPECT_EQ((*holding)->full_size, m.full_size);
    EXPECT_EQ((*holding)->name, m.name);
    auto unknown = loop.main([&] { return p.window_monitor("nowhere"); });
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "window not found");

    run_command("xdotool mousemove 123 456");
    // A failed query falls back to a default position, which does not equal 123,456, so it fails
    // the comparison too.
    EXPECT_EQ(loop.main([&] { return p.cursor_position(); }).value_or(position{}), at(123, 456));
    ASSERT_TRUE(loop.main([&] { return p.set_cursor_position("shown", {10, 20}); }));
    // The position is counted from the window's corner: 30 + 10 = 40 and 40 + 20 = 60. head keeps
    // the X and Y lines, and tr joins them with spaces, hence the space at the end.
    EXPECT_EQ(run_command("xdotool getmouselocation --shell | head -n 2 | tr '\\n' ' '").output, "X=40 Y=60 ");
  });
}

// ---- webviews ----

const char* const sizing_page = R"(<!doctype html><body style="margin:0"><script>
const tell = (what) => window.ipc.postMessage(what);
const size = () => tell('size ' + innerWidth + 'x' + innerHeight);
document.addEventListener('visibilitychange', () => tell(document.visibilityState));
addEventListener('resize', size);
size();
</script></body>)";

TEST(Webviews, PlaceZoomVisibilityAndClosing) {
  driven_loop loop(KORVANDEL_TEST_RESOURCES_DIR);
  page_messages page;
  loop.run([&] {
    auto& p = *loop.p;
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("pane")); }));
    webview_description v;
    v.label = "pane-view";
    v.window_label = "pane";
    v.url = "korvtest://page/";
    v.schemes.push_back({"korvtest", layer_test::serve_page(sizing_page)});
    // The handler has to be in place before the webview is created, because the page posts its
    // size as soon as its script runs.
    v.on_message = page.handler();
    ASSERT_TRUE(loop.main([&] { return p.create_webview(v); }));
    // The page fills the window's content area.
    ASSERT_TRUE(page.wait("size 400x300"));
    auto place = loop.main([&] { return p.query_webview("pane-view"); });
    ASSERT_TRUE(place);
    EXPECT_EQ(place->position, at(0, 0));
    EXPECT_EQ(place->size, (size{400, 300}));

    ASSERT_TRUE(loop.main([&] { return p.set_webview_zoom("pane-view", 2); }));
    // Zoom makes each CSS pixel larger, so the same 400 x 300 area holds 400 / 2 = 200 by 300 / 2
    // = 150 of them, and the page gets a resize event.
    EXPECT_TRUE(page.wait("size 200x150"));
    ASSERT_TRUE(loop.main([&] { return p.act_on_webview("pane-view", webview_action::hide); }));
    EXPECT_TRUE(page.wait("hidden"));
    ASSERT_TRUE(loop.main([&] { return p.act_on_webview("pane-view", webview_action::show); }));
    EXPECT_TRUE(page.wait("visible"));
    // Only the acceptance of the call is checked here; the website data test checks that cookies
    // and local storage are really gone.
    ASSERT_TRUE(loop.main([&] { return p.act_on_webview("pane-view", webview_action::clear_browsing_data); }));

    // Closed, the webview is gone and its window stays.
    ASSERT_TRUE(loop.main([&] { return p.act_on_webview("pane-view", webview_action::close); }));
    // The three calls run in order while the list is built, before the first answer is checked.
    // The list needs them all to have the same result type.
    for (auto gone : {loop.main([&] { return p.evaluate_script("pane-view", "1"); }),
                      loop.main([&] { return p.set_webview_zoom("pane-view", 1); }),
                      loop.main([&] { return p.act_on_webview("pane-view", webview_action::focus); })}) {
      ASSERT_FALSE(gone);
      EXPECT_EQ(gone.error().message, "webview not found");
    }
    EXPECT_TRUE(loop.main([&] { return p.query_window("pane"); }));
  });
}

// ---- badge ----

TEST(Badge, CountIsAnnouncedOnTheSessionBusAndKeptForLaunchers) {
  driven_loop loop(KORVANDEL_TEST_RESOURCES_DIR);
  loop.run([&] {
    auto& p = *loop.p;
    // The monitor has to be listening before the first badge is set, since a signal is not
    // repeated for a late listener.
    child_process monitor({"dbus-monitor", "--session", "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
    // The monitor has lost its own name once it is monitoring.
    ASSERT_TRUE(monitor.wait_text(0, "member=NameLost"));
    // dbus-monitor's text with every run of white space made one space.
    auto flat = [](const std::string& text) {
      std::string out;
      for (char c : text) {
        bool space = c == ' ' || c == '\n';
        // A space is added only after something that is not a space, so leading ones vanish and
        // "array [\n   dict entry(\n" becomes "array [ dict entry( ".
        if (!space || (!out.empty() && out.back() != ' ')) out += space ? ' ' : c;
      }
      return out;
    };
    // An object path element may hold only letters, digits and underscores, so the identifier's
    // dots appear as underscores.
    const std::string entry = "/com/canonical/unity/launcherentry/com_korvandel_desktop";
    // One count to set, and its expected text in two notations: count_shown and visible_shown as
    // dbus-monitor prints them, answered as gdbus prints the reply to Query.
    struct step {
      std::optional<std::int64_t> count;
      std::string count_shown, visible_shown, answered;
    };
    // A negative count is still shown as it is; no count at all is announced as 0 with the badge
    // hidden. That step comes last, so it also shows that an earlier count is taken back.
    const step steps[] = {
        {5, "int64 5", "true", "{'count': <int64 5>, 'count-visible': <true>}"},
        {-3, "int64 -3", "true", "{'count': <int64 -3>, 'count-visible': <true>}"},
        {std::nullopt, "int64 0", "false", "{'count': <int64 0>, 'count-visible': <false>}"},
    };
    for (const auto& s : steps) {
      // Taken before the call, so that only output from this step is searched; otherwise the
      // signal of the step before could satisfy the wait.
      std::size_t from = monitor.output.size();
      ASSERT_TRUE(loop.main([&] { return p.set_badge_count("com.korvandel.desktop", s.count); }));
      // The monitor's text can arrive in pieces. Seeing count-visible and then the array's closing
      // bracket means the signal is complete. The ending is tested on the raw text, because flat
      // turns the last newline into a space.
      ASSERT_TRUE(monitor.wait_output(from, [&](const std::string& text) {
        return flat(text).find("string \"count-visible\" variant boolean") != std::string::npos &&
               text.ends_with("]\n");
      })) << monitor.output.substr(from);
      std::string signal = flat(monitor.output.substr(from));
      EXPECT_NE(signal.find("path=" + entry +
                            "; interface=com.canonical.Unity.LauncherEntry; member=Update "
                            "string \"application://com.korvandel.desktop.desktop\" array [ dict entry( "
                            "string \"count\" variant " +
                            s.count_shown + " ) dict entry( string \"count-visible\" variant boolean " +
                            s.visible_shown + " ) ]"),
                std::string::npos)
          << signal;
      // A launcher that starts now asks the entry.
      auto sender_at = signal.find("sender=") + 7;
      std::string sender = signal.substr(sender_at, signal.find(' ', sender_at) - sender_at);
      // This runs outside loop.main, so the loop stays free to answer the call while the test
      // waits for gdbus.
      auto asked = run_command("gdbus call --session --dest " + sender + " --object-path " + entry +
                               " --method com.canonical.Unity.LauncherEntry.Query");
      EXPECT_EQ(asked.output, "('application://com.korvandel.desktop.desktop', " + s.answered + ")\n");
    }
  });
}

// This case has to be run without a session bus, unlike the one above, so the two cannot share an
// environment.
TEST(Badge, WithoutASessionBusTheAnswerIsAnError) {
  driven_loop loop(KORVANDEL_TEST_RESOURCES_DIR);
  loop.run([&] {
    auto refused = loop.main([&] { return loop.p->set_badge_count("com.korvandel.desktop", 1); });
    ASSERT_FALSE(refused);
    // Only the start of the message is fixed; whatever follows it may vary, and the whole text is
    // printed on a mismatch.
    EXPECT_TRUE(refused.error().message.starts_with("the badge is not available without a session bus"))
        << refused.error().message;
  });
}

}  // namespace
}  // namespace korvandel::platform
