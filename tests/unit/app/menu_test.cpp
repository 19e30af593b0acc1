#include "app/menu.hpp"

#include <gtest/gtest.h>

namespace korvandel::app {
namespace {

using platform::menu_role;

std::vector<std::string> texts(const platform::menu_item& submenu) {
  std::vector<std::string> out;
  for (const auto& item : submenu.children) out.push_back(item.role == menu_role::separator ? "-" : item.text);
  return out;
}

TEST(DefaultMenu, SubmenusItemsAndTexts) {
  auto menu = default_menu("Korvandel", "0.1.1");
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
  auto menu = default_menu("Korvandel", "0.1.1");
  std::map<std::string, std::optional<platform::accelerator>> by_id;
  for (const auto& s : menu.submenus) {
    for (const auto& item : s.children) by_id[item.id] = item.accel;
  }
  using a = platform::accelerator;
  EXPECT_EQ(by_id["quit"], (a{true, false, false, false, "q"}));
  EXPECT_EQ(by_id["hide"], (a{true, false, false, false, "h"}));
  EXPECT_EQ(by_id["hide_others"], (a{true, false, true, false, "h"}));
  EXPECT_EQ(by_id["redo"], (a{true, true, false, false, "z"}));
  EXPECT_EQ(by_id["toggle_fullscreen"], (a{true, false, false, true, "f"}));
  EXPECT_EQ(by_id["minimize"], (a{true, false, false, false, "m"}));
  EXPECT_FALSE(by_id["about"]);
  EXPECT_FALSE(by_id["zoom"]);
}

TEST(DefaultMenu, MnemonicMarksAreRemovedAndNamesTrimmed) {
  EXPECT_EQ(menu_text("C&lose Window"), "Close Window");
  EXPECT_EQ(menu_text("&&"), "");
  auto menu = default_menu(" Spaced ", "1.0.0");
  EXPECT_EQ(menu.submenus[0].children[0].text, "About  Spaced");
}

}  // namespace
}  // namespace korvandel::app
