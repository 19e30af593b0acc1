/*
 * Tests the default menu bar: its titles, items, accelerators, ids and text clean-up, and its
 * installation at start-up. The last test goes through an app_state with a fake platform and the
 * application's own id count; the others build the menu from given names with counter() as the id
 * source and need no application.
 */
#include "app/menu.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/app_state.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace korvandel::app {
namespace {

using platform::menu_role;

// Lists the children's texts in order. A separator is told by its role and shown as "-", so its
// position is checked whatever text it holds.
std::vector<std::string> texts(const platform::menu_item& submenu) {
  std::vector<std::string> out;
  for (const auto& item : submenu.children) out.push_back(item.role == menu_role::separator ? "-" : item.text);
  return out;
}

// Ids "1", "2", ... as a fresh counter hands them out.
menu_id_source counter() {
  // The count lives in the closure, hence `mutable`; each counter() call starts a new one at 1.
  return [next = 1]() mutable { return std::to_string(next++); };
}

TEST(DefaultMenu, SubmenusItemsAndTexts) {
  auto menu = default_menu("Korvandel", "0.1.1", counter()).menu;
  ASSERT_EQ(menu.submenus.size(), 6u);
  std::vector<std::string> titles;
  for (const auto& s : menu.submenus) titles.push_back(s.text);
  EXPECT_EQ(titles, (std::vector<std::string>{"Korvandel", "File", "Edit", "View", "Window", "Help"}));
  EXPECT_EQ(texts(menu.submenus[0]),
            (std::vector<std::string>{"About Korvandel", "-", "Services", "-", "Hide Korvandel", "Hide Others", "-",
                                      "Quit Korvandel"}));
  EXPECT_EQ(texts(menu.submenus[1]), (std::vector<std::string>{"Close Window"}));
  EXPECT_EQ(texts(menu.submenus[2]),
            (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All"}));
  EXPECT_EQ(texts(menu.submenus[3]), (std::vector<std::string>{"Toggle Full Screen"}));
  EXPECT_EQ(texts(menu.submenus[4]), (std::vector<std::string>{"Minimize", "Zoom", "-", "Close Window"}));
  EXPECT_TRUE(menu.submenus[5].children.empty());
  EXPECT_EQ(menu.submenus[4].id, "__orbel_window_menu__");
  EXPECT_EQ(menu.submenus[5].id, "__orbel_help_menu__");
  EXPECT_EQ(menu.window_menu_id, "__orbel_window_menu__");
  EXPECT_EQ(menu.help_menu_id, "__orbel_help_menu__");
  EXPECT_EQ(menu.about.name, "Korvandel");
  EXPECT_EQ(menu.about.version, "0.1.1");
  EXPECT_FALSE(menu.about.copyright);
}

TEST(DefaultMenu, Accelerators) {
  auto menu = default_menu("Korvandel", "0.1.1", counter()).menu;
  // A role that occurs more than once, such as the separator, keeps the accelerator of its last
  // item.
  std::map<menu_role, std::optional<platform::accelerator>> by_role;
  for (const auto& s : menu.submenus) {
    for (const auto& item : s.children) by_role[item.role] = item.accel;
  }
  using a = platform::accelerator;
  EXPECT_EQ(by_role[menu_role::quit], (a{true, false, false, false, "q"}));
  EXPECT_EQ(by_role[menu_role::hide], (a{true, false, false, false, "h"}));
  EXPECT_EQ(by_role[menu_role::hide_others], (a{true, false, true, false, "h"}));
  EXPECT_EQ(by_role[menu_role::redo], (a{true, true, false, false, "z"}));
  // F11 alone: Command with Control would take Control+F, the pages' find key.
  EXPECT_EQ(by_role[menu_role::toggle_fullscreen], (a{false, false, false, false, "f11"}));
  EXPECT_EQ(by_role[menu_role::minimize], (a{true, false, false, false, "m"}));
  EXPECT_FALSE(by_role[menu_role::about]);
  EXPECT_FALSE(by_role[menu_role::zoom]);
}

// The menu, then each submenu followed by its items, take the counter's numbers in turn;
// only the Window and Help submenus keep their own ids.
TEST(DefaultMenu, IdsComeFromTheCounterInOrder) {
  auto bar = default_menu("Korvandel", "0.1.1", counter());
  std::vector<std::string> ids{bar.id};
  for (const auto& s : bar.menu.submenus) {
    ids.push_back(s.id);
    // Separators take numbers too: the submenus hold 8, 1, 7, 1, 4 and 0 items, which makes 21.
    for (const auto& item : s.children) ids.push_back(item.id);
  }
  std::vector<std::string> expected;
  int next = 1;
  for (const auto& id : ids) {
    // A fixed id leaves the count where it is, so the numbers around it run on without a gap.
    if (id == window_menu_id || id == help_menu_id) {
      expected.push_back(id);
    } else {
      expected.push_back(std::to_string(next++));
    }
  }
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(next, 27);  // the menu, four submenus and 21 items
}

TEST(DefaultMenu, MnemonicMarksAreRemovedAndNamesTrimmed) {
  // A doubled & gives one & and a single one is dropped: in "a&&b&c" the pair leaves "&" and the
  // later mark vanishes, which makes "a&bc"; in "&&&" the third is dropped.
  const std::pair<const char*, const char*> rows[] = {
      {"C&lose Window", "Close Window"},
      {"&&", "&"},
      {"Salt && Pepper", "Salt & Pepper"},
      {"a&&b&c", "a&bc"},
      {"&&&", "&"},
      {"&", ""},
      {"x&", "x"},
  };
  for (const auto& [stored, shown] : rows) EXPECT_EQ(menu_text(stored), shown) << stored;
  auto menu = default_menu(" Spaced ", "1.0.0", counter()).menu;
  // The name's leading space stays beside the one after "About", while its trailing space is
  // trimmed off.
  EXPECT_EQ(menu.submenus[0].children[0].text, "About  Spaced");
  EXPECT_EQ(standard_text(menu_role::quit, ""), "Quit");
}

// The start-up menu takes its ids from the application's counter and is kept as the
// platform received it; the next menu continues the count.
TEST(DefaultMenu, InstalledAtStartUpWithTheApplicationsCounter) {
  auto state = std::make_shared<app_state>();
  auto owned = std::make_unique<testing::fake_platform>();
  // The reference is taken before ownership moves; the object itself stays in place, so what it
  // received can be read below.
  auto& loop = *owned;
  state->native = std::move(owned);
  app_handle app(state);
  ASSERT_TRUE(install_default_menu(app));
  ASSERT_TRUE(loop.menu);
  auto kept = startup_menu(app);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->id, "1");
  EXPECT_EQ(kept->menu.submenus[0].children[0].id, loop.menu->submenus[0].children[0].id);
  // The installed menu took 1 to 26, so this one runs from 27 to 52 and leaves 53 as the next id.
  EXPECT_EQ(default_menu(app).id, "27");
  EXPECT_EQ(next_menu_id(app), "53");
}

}  // namespace
}  // namespace korvandel::app
