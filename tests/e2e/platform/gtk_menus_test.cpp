// The GTK layer's menus on a real display, driven as a user would: replacing the menu bar
// while its keys are pressed, the keys as the shell names them, and popups, found in the
// X server's tree and clicked with xdotool.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "layer_test_support.hpp"
#include "menu_test_support.hpp"
#include "platform/platform.hpp"
#include "x_watch.hpp"

namespace korvandel::platform {
namespace {

using namespace menu_test;
using layer_test::test_window;
using layer_test::x_wait_popup;
using layer_test::x_window;

// ---- replacing the menu ----

TEST(Menus, AReplacedMenuLeavesNoKeyOrActionBehind) {
  driven_loop loop;
  auto& p = *loop.p;
  const auto longer = bar({submenu("Long", {item("a1", key("k")), item("a2", key("j")), item("a3", key("l"))})});
  const auto shorter = bar({submenu("Short", {item("b1", key("m"))})});
  // As the shell answers a check item: the menu is installed again while its item is
  // being activated.
  loop.on_event = [&](const loop_event& e) {
    if (e.type == loop_event::kind::menu_activated && e.label == "a1") {
      EXPECT_TRUE(p.set_application_menu(shorter));
    }
  };
  loop.run([&] {
    ASSERT_TRUE(loop.main([&] { return p.set_application_menu(longer); }));
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("keys")); }));
    const std::string id = x_window(title_prefix + "keys");
    press(id, "ctrl+k");
    ASSERT_TRUE(loop.wait_for(loop_event::kind::menu_activated, "a1"));
    // The old menu's keys, then the new one's: only the last acts.
    press(id, "ctrl+j ctrl+l ctrl+k ctrl+m");
    ASSERT_TRUE(loop.wait_for(loop_event::kind::menu_activated, "b1"));
    EXPECT_EQ(activated(loop), (std::vector<std::string>{"a1", "b1"}));

    // Installed from outside an activation, the same.
    loop.forget();
    ASSERT_TRUE(loop.main([&] { return p.set_application_menu(longer); }));
    press(id, "ctrl+m ctrl+j");
    ASSERT_TRUE(loop.wait_for(loop_event::kind::menu_activated, "a2"));
    ASSERT_TRUE(loop.main([&] { return p.set_application_menu(shorter); }));
    press(id, "ctrl+j ctrl+l ctrl+m");
    ASSERT_TRUE(loop.wait_for(loop_event::kind::menu_activated, "b1"));
    EXPECT_EQ(activated(loop), (std::vector<std::string>{"a2", "b1"}));

    // An empty menu leaves no action and no key registered.
    ASSERT_TRUE(loop.main([&] { return p.set_application_menu(bar({})); }));
    auto left = loop.main([] {
      GtkApplication* app = application();
      gchar** actions = g_action_group_list_actions(G_ACTION_GROUP(app));
      gchar** keyed = gtk_application_list_action_descriptions(app);
      std::size_t count = g_strv_length(actions) + g_strv_length(keyed);
      g_strfreev(actions);
      g_strfreev(keyed);
      return count;
    });
    EXPECT_EQ(left, 0u);
  });
}

// ---- accelerators ----

// Each item's key, pressed as xdotool names it, activates that item; a disabled item's
// does not, nor does plain Control for an item of Command with Control.
TEST(Menus, KeysReachTheirItemsAsTheShellNamesThem) {
  struct named {
    accelerator accel;
    const char* keys;
  };
  const named cases[] = {
      {key("k"), "ctrl+k"},
      {{true, true, false, false, "z"}, "ctrl+shift+z"},
      {{true, false, true, false, "h"}, "ctrl+alt+h"},
      {{true, false, false, true, "f"}, "ctrl+super+f"},
      {{false, false, true, false, "left"}, "alt+Left"},
      {key("f11", false), "F11"},
      {key("pageup"), "ctrl+Page_Up"},
      {key("enter"), "ctrl+Return"},
      {key("escape"), "ctrl+Escape"},
      {key("1"), "ctrl+1"},
      {key("comma"), "ctrl+comma"},
      {key("plus"), "ctrl+plus"},
      {key("="), "ctrl+equal"},
  };
  std::vector<menu_item> items;
  for (const auto& c : cases) items.push_back(item(c.keys, c.accel));
  menu_item disabled = item("disabled", key("d"));
  disabled.enabled = false;
  items.push_back(disabled);
  // A key GTK has no name for leaves its item without one.
  items.push_back(item("unknown", key("nosuchkey")));
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    ASSERT_TRUE(loop.main([&] { return p.set_application_menu(bar({submenu("Keys", items)})); }));
    ASSERT_TRUE(loop.main([&] { return p.create_window(test_window("named")); }));
    const std::string id = x_window(title_prefix + "named");
    for (const auto& c : cases) {
      loop.forget();
      press(id, c.keys);
      EXPECT_TRUE(loop.wait_for(loop_event::kind::menu_activated, c.keys)) << c.keys << "\n" << loop.seen();
    }
    loop.forget();
    press(id, "ctrl+f ctrl+d ctrl+k");
    ASSERT_TRUE(loop.wait_for(loop_event::kind::menu_activated, "ctrl+k"));
    EXPECT_EQ(activated(loop), (std::vector<std::string>{"ctrl+k"}));
  });
}

// ---- popups ----

TEST(Menus, APopupOpensWhereAskedAndReportsItsItem) {
  driven_loop loop;
  loop.run([&] {
    auto& p = *loop.p;
    window_description w = test_window("ctx");
    w.initial_position = position{50, 60};
    ASSERT_TRUE(loop.main([&] { return p.create_window(w); }));
    x_window(title_prefix + "ctx");
    auto near = [](int x, int y) {
      return [=](const x_rect& r) { return std::abs(r.x - x) <= 8 && std::abs(r.y - y) <= 8; };
    };
    ASSERT_TRUE(loop.main([&] { return p.popup_menu("ctx", {item("first")}, position{100, 80}); }));
    ASSERT_TRUE(x_wait_popup(near(150, 140)));
    // The next popup replaces the open one.
    ASSERT_TRUE(loop.main([&] { return p.popup_menu("ctx", {item("second")}, position{200, 100}); }));
    auto shown = x_wait_popup(near(250, 160));
    ASSERT_TRUE(shown);
    click_center(*shown);
    ASSERT_TRUE(loop.wait_for(loop_event::kind::menu_activated, "second"));

    // Without a place: at the pointer.
    run_command("xdotool mousemove 300 250");
    ASSERT_TRUE(loop.main([&] { return p.popup_menu("ctx", {item("third")}, std::nullopt); }));
    shown = x_wait_popup(near(300, 250));
    ASSERT_TRUE(shown);
    click_center(*shown);
    ASSERT_TRUE(loop.wait_for(loop_event::kind::menu_activated, "third"));
    EXPECT_EQ(activated(loop), (std::vector<std::string>{"second", "third"}));

    auto unknown = loop.main([&] { return p.popup_menu("nowhere", {item("x")}, std::nullopt); });
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "window not found");
  });
}

}  // namespace
}  // namespace korvandel::platform
