// The menu command set on the fake platform: item descriptions, standard items, ids and
// resource ids, the application menu and its reinstallation, clicks reported on channels,
// window menus and popups.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/menu.hpp"
#include "app/window_registry.hpp"
#include "bridge/channels/channel_scripts.hpp"
#include "commands/image/image.hpp"
#include "commands/menu/command_list.hpp"
#include "commands/menu/menu_set.hpp"
#include "commands/table/handled_check.hpp"
#include "tests/unit/commands/test_app.hpp"

namespace korvandel::commands::menu {
namespace {

using json = nlohmann::json;
using namespace korvandel::testing;
using korvandel::app::run_event;
using platform::menu_role;

// The common ending of the refusals for item descriptions that fit no shape; each test puts the
// argument and command names in front.
const std::string no_shape = "data did not match any variant of untagged enum MenuItemPayloadKind";

// One window "main" with its webview; the start-up menu installed and adopted.
struct MenuCommands : ::testing::Test {
  std::unique_ptr<fake_platform> owned = std::make_unique<fake_platform>();
  // Bound while `owned` still holds the platform; the next member moves the platform into the app,
  // so the order of these three declarations matters.
  fake_platform& loop = *owned;
  korvandel::app::app_handle app{make_test_state(std::move(owned))};
  korvandel::app::command_set set = command_set();

  // The order counts: the window exists before the webview that names it, and the default menu is
  // installed before `setup`, which picks it up as the start-up menu. Clearing the recorded calls
  // last keeps this preparation out of what the tests later see through `reinstalled`.
  MenuCommands() {
    platform::window_description window;
    window.label = "main";
    EXPECT_TRUE(loop.create_window(window));
    platform::webview_description webview;
    webview.label = webview.window_label = "main";
    EXPECT_TRUE(loop.create_webview(webview));
    EXPECT_TRUE(app.windows().add_window("main"));
    EXPECT_TRUE(app.windows().add_webview("main", "main"));
    EXPECT_TRUE(korvandel::app::install_default_menu(app));
    EXPECT_TRUE(set.setup(app, nullptr));
    loop.calls.clear();
  }

  result<korvandel::app::reply> run(const std::string& command, json body) {
    return invoke(set, app, command, std::move(body));
  }
  json ok(const std::string& command, json body) { return json_of(run(command, std::move(body))); }
  std::string refused(const std::string& command, json body) { return error_of(run(command, std::move(body))); }

  // `new`: [rid, id].
  json make(const std::string& kind, json options = json::object(), std::uint32_t channel = 1) {
    // The handler is sent for every kind. The channel defaults to 1, so tests that look at click
    // messages pass numbers of their own to tell the items apart.
    return ok("new",
              {{"kind", kind}, {"options", std::move(options)}, {"handler", "__CHANNEL__:" + std::to_string(channel)}});
  }
  // [rid, kind] of an answer, as descriptions and `remove` name existing items.
  static json ref(const json& answer, const std::string& kind) { return json::array({answer[0], kind}); }
  json item_of(const json& menu, const std::string& kind = "Menu") { return {{"rid", menu[0]}, {"kind", kind}}; }

  // A click arrives as an application event that carries the item's id, not a resource id; the
  // command set has to find the item from that text alone.
  void click(const std::string& id) { set.on_event(app, run_event{run_event::kind::menu, std::nullopt, id, {}}); }
  // The script that delivers message `index` of channel `channel` carrying the id.
  static std::pair<std::string, std::string> heard(std::uint32_t channel, std::uint32_t index, const std::string& id) {
    // The index counts the messages of one channel from 0, so a wrong count fails the comparison
    // just as a wrong id does.
    return {"main", bridge::channels::json_message_script(channel, index, json(id).dump())};
  }
  bool reinstalled() const {
    // Looks at all calls recorded since `loop.calls` was last cleared. Clear it before the action
    // under test, or an earlier installation will count.
    return std::find(loop.calls.begin(), loop.calls.end(), "set_application_menu") != loop.calls.end();
  }
};

TEST_F(MenuCommands, HandlesItsListAndRunsTheInstallingCommandsOnTheWorkerPool) {
  std::vector<std::string_view> handled;
  for (const auto& c : set.commands) {
    handled.push_back(c.name);
    // These three names are the complete list of asynchronous commands; each other command of the
    // set must be synchronous, so a new asynchronous one has to be added here.
    const bool async = c.name == "popup" || c.name == "set_as_app_menu" || c.name == "set_as_window_menu";
    EXPECT_EQ(c.mode, async ? korvandel::app::execution::asynchronous : korvandel::app::execution::synchronous)
        << c.name;
  }
  auto checked = check_handled_commands(name, handled);
  EXPECT_TRUE(checked) << checked.error().message;
}

TEST_F(MenuCommands, ItemDescriptionsAreTriedInOrder) {
  struct row {
    json description;
    // Holds the kind the item should get or, when `fails` is set, the whole error message.
    std::string kind_or_error;
    bool fails = false;
  };
  // The order of the shapes decides when several would fit. A description with `checked`, `icon`
  // and `items` becomes a Check; without `checked` it becomes an Icon, and with `items` alone a
  // Submenu. `item` wins over `text` and `checked`. A bad `checked`, `icon` or `items` merely
  // rules out its own shape and leaves a plain MenuItem, but a bad `accelerator` or `handler`
  // rules that out as well, so nothing is left.
  const std::vector<row> rows{
      {{{"text", "a"}}, "MenuItem"},
      {{{"text", "a"}, {"id", "x"}, {"enabled", false}, {"accelerator", "Ctrl+K"}, {"handler", "__CHANNEL__:3"}},
       "MenuItem"},
      {{{"text", "a"}, {"checked", true}, {"icon", "Add"}, {"items", json::array()}}, "Check"},
      {{{"text", "a"}, {"icon", "Add"}, {"items", json::array()}}, "Icon"},
      {{{"text", "a"}, {"icon", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}}}, "Icon"},
      {{{"text", "a"}, {"items", json::array({{{"text", "b"}}})}}, "Submenu"},
      {{{"item", "Copy"}, {"text", "a"}, {"checked", true}}, "Predefined"},
      {{{"item", {{"About", nullptr}}}}, "Predefined"},
      // A part of a shape that does not fit lets a later shape take the value.
      {{{"item", "Teleport"}, {"text", "a"}}, "MenuItem"},
      {{{"text", "a"}, {"checked", "yes"}}, "MenuItem"},
      {{{"text", "a"}, {"icon", true}}, "MenuItem"},
      {{{"text", "a"}, {"items", json::array({5})}}, "MenuItem"},
      // Nothing fits.
      {{{"id", "x"}}, "invalid args `items` for command `append`: " + no_shape, true},
      {5, "invalid args `items` for command `append`: " + no_shape, true},
      {"text", "invalid args `items` for command `append`: " + no_shape, true},
      {json::array({1, "Teleport"}), "invalid args `items` for command `append`: " + no_shape, true},
      {{{"text", "a"}, {"accelerator", 5}}, "invalid args `items` for command `append`: " + no_shape, true},
      {{{"text", "a"}, {"handler", "channel"}}, "invalid args `items` for command `append`: " + no_shape, true},
      // The shape fits; making the item fails.
      {{{"text", "a"}, {"accelerator", "Ctrl+Nope"}},
       "menu error: invalid accelerator `Ctrl+Nope`: unknown key `Nope`",
       true},
      {{{"text", "a"}, {"icon", "Teleport"}}, " expected RGBA image data, found a file path", true},
      {{{"text", "a"}, {"icon", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}}},
       "menu error: the image's size does not match its pixels",
       true},
  };
  for (const auto& r : rows) {
    // Each row gets a fresh menu, so the one item listed below must be the item that this row
    // appended.
    const json menu = make("Menu");
    auto body = item_of(menu);
    body["items"] = json::array({r.description});
    if (r.fails) {
      EXPECT_EQ(refused("append", body), r.kind_or_error) << r.description;
      continue;
    }
    EXPECT_EQ(ok("append", body), nullptr) << r.description;
    const json items = ok("items", item_of(menu));
    ASSERT_EQ(items.size(), 1u) << r.description;
    // `items` answers one [rid, id, kind] triple for each child; index 2 is the kind that was
    // chosen.
    EXPECT_EQ(items[0][2], r.kind_or_error) << r.description;
  }
}

TEST_F(MenuCommands, ExistingItemsAreTheObjectsThemselves) {
  const json item = make("MenuItem", {{"id", "shared"}, {"text", "Shared"}});
  const json menu = make("Menu", {{"items", json::array({ref(item, "MenuItem")})}});
  const json other = make("Menu");
  auto body = item_of(other);
  body["items"] = json::array({ref(item, "MenuItem")});
  ASSERT_EQ(ok("append", body), nullptr);
  // One object in two menus: a change through one resource id shows through the others.
  ASSERT_EQ(ok("set_text", {{"rid", item[0]}, {"kind", "MenuItem"}, {"text", "Renamed"}}), nullptr);
  for (const auto& holder : {menu, other}) {
    const json items = ok("items", item_of(holder));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0][1], "shared");
    // The resource ids in these lists are new ones, so this reads the shared item through a
    // different id from the one used to rename it.
    EXPECT_EQ(ok("text", {{"rid", items[0][0]}, {"kind", "MenuItem"}}), "Renamed");
  }

  const std::string invalid = "The resource id " + item[0].dump() + " is invalid.";
  // The id exists, but the item stored under it is not a Check; a mismatch is reported as an
  // invalid id.
  body["items"] = json::array({ref(item, "Check")});
  EXPECT_EQ(refused("append", body), invalid);
  // Here the id and the kind agree, but a Menu can never be an item, so the kind is what gets
  // refused.
  body["items"] = json::array({ref(menu, "Menu")});
  EXPECT_EQ(refused("append", body), "unexpected menu item kind");
  // Taking the entry out of the table leaves the item in both menus; only this resource id stops
  // working.
  ASSERT_TRUE(app.resources().webview("main").take(item[0].get<std::uint32_t>()));
  body["items"] = json::array({ref(item, "MenuItem")});
  EXPECT_EQ(refused("append", body), invalid);
}

TEST_F(MenuCommands, StandardItemsTakeTheirDefaultTextsWithoutMnemonicMarks) {
  // The default texts differ from the variant names in places, for example Maximize reads "Zoom".
  // Hide, Quit and About include the application's name. A name given inside About does not change
  // the item's text, so it still reads "About Korvandel".
  const std::vector<std::pair<json, std::string>> rows{
      {"Separator", ""},
      {"Copy", "Copy"},
      {"Cut", "Cut"},
      {"Paste", "Paste"},
      {"SelectAll", "Select All"},
      {"Undo", "Undo"},
      {"Redo", "Redo"},
      {"Minimize", "Minimize"},
      {"Maximize", "Zoom"},
      {"Fullscreen", "Toggle Full Screen"},
      {"Hide", "Hide Korvandel"},
      {"HideOthers", "Hide Others"},
      {"ShowAll", "Show All"},
      {"CloseWindow", "Close Window"},
      {"Quit", "Quit Korvandel"},
      {"About", "About Korvandel"},
      {{{"About", nullptr}}, "About Korvandel"},
      {{{"About", {{"name", "Other"}}}}, "About Korvandel"},
      {"Services", "Services"},
      {"BringAllToFront", "Bring All to Front"},
  };
  for (const auto& [item, text] : rows) {
    const json made = make("Predefined", {{"item", item}});
    EXPECT_EQ(ok("text", {{"rid", made[0]}, {"kind", "Predefined"}}), text) << item;
  }
  const json given = make("Predefined", {{"item", "Copy"}, {"text", "Salt && &Pepper"}});
  // A doubled ampersand stands for one literal ampersand and a single one is a mark that is
  // dropped: "Salt && &Pepper" becomes "Salt & Pepper".
  EXPECT_EQ(ok("text", {{"rid", given[0]}, {"kind", "Predefined"}}), "Salt & Pepper");
  const json plain = make("MenuItem", {{"text", "C&lose && Go"}});
  EXPECT_EQ(ok("text", {{"rid", plain[0]}, {"kind", "MenuItem"}}), "Close & Go");
  // The same stripping applies to texts set later, not just to those given at creation.
  ASSERT_EQ(ok("set_text", {{"rid", plain[0]}, {"kind", "MenuItem"}, {"text", "&Again"}}), nullptr);
  EXPECT_EQ(ok("text", {{"rid", plain[0]}, {"kind", "MenuItem"}}), "Again");
}

TEST_F(MenuCommands, NewRefusesWhatItCannotMake) {
  // Taken before the refusals, so that the comparison below shows that no failed `new` leaves an
  // entry in the table.
  const auto before = app.resources().webview("main").size();
  // Most rows fail while the arguments are decoded and name the argument at fault. The last row
  // decodes well and fails when the item is built, so it reads "menu error" instead.
  const std::vector<std::pair<json, std::string>> rows{
      {{{"kind", "Predefined"}, {"options", json::object()}, {"handler", "__CHANNEL__:1"}},
       "invalid args `options` for command `new`: missing field `item`"},
      {{{"kind", "Predefined"}, {"options", {{"item", "Teleport"}}}, {"handler", "__CHANNEL__:1"}},
       "invalid args `options` for command `new`: unknown variant `Teleport`, expected one of `Separator`, `Copy`, "
       "`Cut`, `Paste`, `SelectAll`, `Undo`, `Redo`, `Minimize`, `Maximize`, `Fullscreen`, `Hide`, `HideOthers`, "
       "`ShowAll`, `CloseWindow`, `Quit`, `About`, `Services`, `BringAllToFront`"},
      {{{"kind", "Icon"}, {"options", {{"icon", true}}}, {"handler", "__CHANNEL__:1"}},
       "invalid args `options` for command `new`: data did not match any variant of untagged enum Icon"},
      {{{"kind", "Menu"}, {"options", {{"items", {5}}}}, {"handler", "__CHANNEL__:1"}},
       "invalid args `options` for command `new`: " + no_shape},
      {{{"kind", "Tray"}, {"handler", "__CHANNEL__:1"}},
       "invalid args `kind` for command `new`: unknown variant `Tray`, expected one of `Menu`, `MenuItem`, "
       "`Predefined`, `Submenu`, `Check`, `Icon`"},
      {{{"kind", "MenuItem"}}, "invalid args `handler` for command `new`: command new missing required key handler"},
      {{{"kind", "MenuItem"}, {"options", {{"accelerator", "Shift"}}}, {"handler", "__CHANNEL__:1"}},
       "menu error: invalid accelerator `Shift`: no key after the modifiers"},
  };
  for (const auto& [body, message] : rows) EXPECT_EQ(refused("new", body), message) << body;
  EXPECT_EQ(app.resources().webview("main").size(), before);
  EXPECT_TRUE(loop.calls.empty());
}

TEST_F(MenuCommands, IdsWithoutAGivenOneAreConsecutiveNumbers) {
  const json first = make("MenuItem", {{"text", "a"}});
  const json second = make("MenuItem", {{"text", "b"}});
  // Generated ids are strings of digits, so they are converted before being compared as numbers.
  EXPECT_EQ(std::stoi(second[1].get<std::string>()), std::stoi(first[1].get<std::string>()) + 1);
  EXPECT_EQ(make("Check", {{"id", "mine"}, {"text", "c"}})[1], "mine");
  // The start-up menu drew the first numbers.
  EXPECT_EQ(korvandel::app::startup_menu(app)->id, "1");
  // The fixture's default menu has used the numbers 1 to 26 by now, which makes 27 the next.
  // Adding or removing a default item with a generated id shifts this value, and also those in the
  // test of `create_default`.
  EXPECT_EQ(first[1], "27");
}

TEST_F(MenuCommands, ContainersHandOutNewResourceIdsForTheSameChildren) {
  const json menu = make("Menu", {{"items", {{{"id", "a"}, {"text", "A"}}, {{"item", "Separator"}}}}});
  const json once = ok("items", item_of(menu));
  const json twice = ok("items", item_of(menu));
  ASSERT_EQ(once.size(), 2u);
  ASSERT_EQ(twice.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    // Every call registers the children again under new resource ids, while the item id and the
    // kind stay the same. Code must not compare resource ids to decide whether two answers mean
    // the same item.
    EXPECT_NE(once[i][0], twice[i][0]);
    EXPECT_EQ(once[i][1], twice[i][1]);
    EXPECT_EQ(once[i][2], twice[i][2]);
  }
  EXPECT_EQ(once[0][2], "MenuItem");
  EXPECT_EQ(once[1][2], "Predefined");

  auto body = item_of(menu);
  body["id"] = "a";
  // Like `items`, `get` hands out a new resource id for a child that it finds.
  const json found = ok("get", body);
  EXPECT_EQ(found[1], "a");
  EXPECT_NE(found[0], once[0][0]);
  body["id"] = "nobody";
  // An id that is not in the menu is answered with null, not with an error.
  EXPECT_EQ(ok("get", body), nullptr);
}

TEST_F(MenuCommands, ItemsGoWhereTheyAreAskedAndComeOutAgain) {
  const json menu = make("Menu", {{"items", {{{"id", "b"}, {"text", "B"}}}}});
  // Reads the current order back through the command itself, keeping only the item ids.
  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& i : ok("items", item_of(menu))) out.push_back(i[1]);
    return out;
  };
  // Adds the arguments of one call to the menu's `rid` and `kind`.
  auto with = [&](json extra) {
    json body = item_of(menu);
    body.update(extra);
    return body;
  };
  ASSERT_EQ(ok("append", with({{"items", {{{"id", "d"}, {"text", "D"}}}}})), nullptr);
  ASSERT_EQ(ok("prepend", with({{"items", {{{"id", "a"}, {"text", "A"}}}}})), nullptr);
  // The menu holds a, b, d at this point; position 2 puts the new item in front of d.
  ASSERT_EQ(ok("insert", with({{"items", {{{"id", "c"}, {"text", "C"}}}}, {"position", 2}})), nullptr);
  EXPECT_EQ(ids(), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(refused("insert", with({{"items", {{{"text", "Z"}}}}, {"position", 5}})),
            "menu error: position 5 is past the end of the menu, which has 4 items");

  // Removal answers the removed item as a usable triple, and the object lives on outside the menu.
  const json removed = ok("remove_at", with({{"position", 1}}));
  EXPECT_EQ(removed[1], "b");
  EXPECT_EQ(removed[2], "MenuItem");
  // Three items remain, so index 3 is past the last one. `remove_at` answers null for that,
  // whereas `insert` reports an error for a position past the end.
  EXPECT_EQ(ok("remove_at", with({{"position", 3}})), nullptr);
  // The resource id still works, so the complaint is about membership in the menu and not about
  // the id.
  EXPECT_EQ(refused("remove", with({{"item", ref(removed, "MenuItem")}})), "menu error: the item is not in this menu");
  const json first = ok("get", with({{"id", "a"}}));
  // The id came from `get` and was never used to add the item; removal works because it leads to
  // the same object.
  EXPECT_EQ(ok("remove", with({{"item", ref(first, "MenuItem")}})), nullptr);
  EXPECT_EQ(ids(), (std::vector<std::string>{"c", "d"}));
}

TEST_F(MenuCommands, OnlyMenusAndSubmenusHoldItems) {
  const json item = make("MenuItem", {{"text", "a"}});
  // `remove` needs an item argument that is valid in itself, so that the kind of the container is
  // the only thing left to refuse.
  const json check = make("Check", {{"text", "c"}});
  const std::vector<std::pair<std::string, json>> rows{
      {"append", {{"items", json::array()}}},
      {"prepend", {{"items", json::array()}}},
      {"insert", {{"items", json::array()}, {"position", 0}}},
      {"remove", {{"item", ref(check, "Check")}}},
      {"remove_at", {{"position", 0}}},
      {"items", json::object()},
      {"get", {{"id", "x"}}},
      {"popup", json::object()},
  };
  // The resource id belongs to a MenuItem throughout. When another kind is named the answer is
  // still about the kind, so the kind is checked before the id is looked up; checking in the other
  // order would give "invalid" for three of the four kinds.
  for (const auto& [command, extra] : rows) {
    for (const char* kind : {"MenuItem", "Check", "Predefined", "Icon"}) {
      json body = extra;
      body["rid"] = item[0];
      body["kind"] = kind;
      EXPECT_EQ(refused(command, body), "unexpected menu item kind") << command << " " << kind;
    }
  }
  // Item commands that the kind has no use for.
  EXPECT_EQ(refused("set_accelerator", {{"rid", item[0]}, {"kind", "Submenu"}, {"accelerator", "K"}}),
            "unexpected menu item kind");
  EXPECT_EQ(refused("set_icon", {{"rid", item[0]}, {"kind", "MenuItem"}, {"icon", "Add"}}),
            "unexpected menu item kind");
  EXPECT_EQ(refused("text", {{"rid", item[0]}, {"kind", "Menu"}}), "unexpected menu item kind");
}

TEST_F(MenuCommands, AResourceIdOfAnotherKindOrNoneIsInvalid) {
  const json item = make("MenuItem", {{"text", "a"}});
  const json sub = make("Submenu", {{"text", "s"}});
  const std::string invalid = "The resource id " + item[0].dump() + " is invalid.";
  // The id exists in every row, but under another type. Commands without a `kind` argument imply
  // one: `is_checked` and `set_checked` want a Check, the menu installers a Menu, and the two
  // nsapp commands a Submenu.
  const std::vector<std::pair<std::string, json>> rows{
      {"text", {{"rid", item[0]}, {"kind", "Check"}}},
      {"is_checked", {{"rid", item[0]}}},
      {"set_checked", {{"rid", item[0]}, {"checked", true}}},
      {"items", {{"rid", item[0]}, {"kind", "Submenu"}}},
      {"set_as_app_menu", {{"rid", item[0]}}},
      {"set_as_window_menu", {{"rid", item[0]}}},
      {"set_as_windows_menu_for_nsapp", {{"rid", item[0]}}},
      {"set_as_help_menu_for_nsapp", {{"rid", item[0]}}},
  };
  for (const auto& [command, body] : rows) EXPECT_EQ(refused(command, body), invalid) << command;
  // The same commands accept a real submenu, so the refusals above come from the type of the item.
  EXPECT_EQ(ok("set_as_windows_menu_for_nsapp", {{"rid", sub[0]}}), nullptr);
  EXPECT_EQ(ok("set_as_help_menu_for_nsapp", {{"rid", sub[0]}}), nullptr);
  ASSERT_TRUE(app.resources().webview("main").take(item[0].get<std::uint32_t>()));
  EXPECT_EQ(refused("text", {{"rid", item[0]}, {"kind", "MenuItem"}}), invalid);
}

TEST_F(MenuCommands, ASubmenuCannotHoldItself) {
  const json inner = make("Submenu", {{"text", "inner"}});
  // The braces around a single reference still make an array: nlohmann::json builds an object only
  // when each element is a pair starting with a string, and a reference starts with a number.
  const json outer = make("Submenu", {{"text", "outer"}, {"items", {ref(inner, "Submenu")}}});
  // Two cycles are tried: inner into itself, and outer into inner. Since outer already holds
  // inner, the second would close the loop inner, outer, inner, which a check of the direct parent
  // alone would miss.
  for (const auto& item : {inner, outer}) {
    EXPECT_EQ(refused("append", {{"rid", inner[0]}, {"kind", "Submenu"}, {"items", {ref(item, "Submenu")}}}),
              "menu error: a submenu cannot be an item of itself");
  }
  // Neither refusal leaves a partly added item behind.
  EXPECT_TRUE(ok("items", {{"rid", inner[0]}, {"kind", "Submenu"}}).empty());
}

// Menus nest and share submenus only through commands, one step at a time; what reaches
// the platform is bounded all the same.
TEST_F(MenuCommands, MenusTooDeepOrTooLargeAreNotShown) {
  json deep = make("Submenu", {{"text", "0"}});
  // Ends with 41 submenus, numbered 0 to 40, each inside the next. Every step is accepted because
  // the depth is judged only when a menu is to be shown.
  for (int level = 1; level <= 40; ++level) {
    deep = make("Submenu", {{"text", std::to_string(level)}, {"items", {ref(deep, "Submenu")}}});
  }
  json wide = make("Submenu", {{"text", "leaf"}, {"items", {{{"text", "a"}}}}});
  // Each level holds the previous one twice, so 14 levels make 2^14 = 16384 appearances of the
  // leaf, above the limit of 10000, from only 15 submenu objects. The nesting stays well below 32,
  // so the size limit is the one that is hit. Counting distinct objects instead of appearances
  // would miss this case.
  for (int level = 1; level <= 14; ++level) {
    wide = make("Submenu", {{"text", "w"}, {"items", {ref(wide, "Submenu"), ref(wide, "Submenu")}}});
  }
  const std::vector<std::pair<json, std::string>> rows{
      {deep, "menu error: menus nest at most 32 levels deep"},
      {wide, "menu error: a menu holds at most 10000 items"},
  };
  for (const auto& [sub, message] : rows) {
    const json bar = make("Menu", {{"items", {ref(sub, "Submenu")}}});
    // The bar and the popup are bound by the same limits, and the checks below confirm that
    // neither reached the platform.
    EXPECT_EQ(refused("set_as_app_menu", {{"rid", bar[0]}}), message);
    EXPECT_EQ(refused("popup", item_of(bar)), message);
  }
  EXPECT_FALSE(reinstalled());
  EXPECT_TRUE(loop.popups.empty());
}

TEST_F(MenuCommands, AClickSendsExactlyTheIdOnTheItemsOwnChannel) {
  // This item is made first with channel 7 and then placed by reference; it keeps that channel and
  // does not take the submenu's channel 8.
  const json greet = make("MenuItem", {{"id", "greet"}, {"text", "Greet"}}, 7);
  // The answer is not kept, but the webview's table still holds the submenu, so clicks on its
  // items can be resolved although it was never installed.
  make("Submenu",
       {{"id", "sub"},
        {"text", "Test"},
        {"items",
         {ref(greet, "MenuItem"),
          {{"id", "silent"}, {"text", "Silent"}},
          {{"id", "nested"}, {"text", "Nested"}, {"handler", "__CHANNEL__:9"}}}}},
       8);
  loop.scripts.clear();
  // An item described without a handler is known but has no channel, and an unknown id is ignored;
  // both send nothing.
  click("silent");
  click("nobody");
  EXPECT_TRUE(loop.scripts.empty());
  click("greet");
  click("nested");
  click("greet");
  // Channels count separately: the second click on "greet" is message 1 of channel 7, although a
  // message on channel 9 came in between.
  EXPECT_EQ(loop.scripts, (std::vector<std::pair<std::string, std::string>>{heard(7, 0, "greet"), heard(9, 0, "nested"),
                                                                            heard(7, 1, "greet")}));
}

// An item's channel lasts as long as the item: closing its id ends the channel once nothing
// else holds the item, while an item in the installed menu keeps reporting its clicks.
TEST_F(MenuCommands, AClosedItemsChannelEndsOnceNothingHoldsTheItem) {
  const json kept = make("MenuItem", {{"id", "kept"}, {"text", "Kept"}}, 3);
  const json gone = make("MenuItem", {{"id", "gone"}, {"text", "Gone"}}, 5);
  // The bar holds "kept" through its File submenu, while "gone" is held by nothing but its table
  // entry.
  const json bar = make("Menu", {{"items", {{{"text", "File"}, {"items", {ref(kept, "MenuItem")}}}}}}, 6);
  ok("set_as_app_menu", {{"rid", bar[0]}});
  loop.scripts.clear();
  auto& table = app.resources().webview("main");
  for (const json& answer : {kept, gone, bar}) EXPECT_TRUE(table.remove(answer[0].get<korvandel::app::resource_id>()));
  // All three ids are closed, but only channel 5 ends. Installing the bar keeps the bar, and
  // through it the item on channel 3, alive without any resource id.
  EXPECT_EQ(loop.scripts,
            (std::vector<std::pair<std::string, std::string>>{{"main", bridge::channels::end_script(5, 0)}}));
  loop.scripts.clear();
  click("gone");
  click("kept");
  EXPECT_EQ(loop.scripts, (std::vector<std::pair<std::string, std::string>>{heard(3, 0, "kept")}));
}

TEST_F(MenuCommands, ACheckItemFlipsWhenClickedInTheBarOrAPopup) {
  const json check = make("Check", {{"id", "c"}, {"text", "C"}, {"checked", false}}, 4);
  const json bar = make("Menu", {{"items", {{{"text", "S"}, {"items", {ref(check, "Check")}}}}}});
  // The answer is the menu that was installed before, here the start-up menu, so it cannot be
  // null.
  ASSERT_NE(ok("set_as_app_menu", {{"rid", bar[0]}}), nullptr);
  loop.calls.clear();
  loop.scripts.clear();
  click("c");
  EXPECT_EQ(ok("is_checked", {{"rid", check[0]}}), true);
  // The platform works from the tree it was given, so the new state becomes visible only when the
  // menu is installed again; the next line reads it from the platform's copy.
  EXPECT_TRUE(reinstalled());
  EXPECT_EQ(loop.menu->submenus[0].children[0].checked, true);
  // The message carries just the id. A page that wants the new state has to ask for it with
  // `is_checked`.
  EXPECT_EQ(loop.scripts, (std::vector<std::pair<std::string, std::string>>{heard(4, 0, "c")}));

  const json other = make("Check", {{"id", "p"}, {"text", "P"}, {"checked", true}});
  const json context = make("Menu", {{"items", {ref(other, "Check")}}});
  ASSERT_EQ(ok("popup", item_of(context)), nullptr);
  loop.calls.clear();
  click("p");
  EXPECT_EQ(ok("is_checked", {{"rid", other[0]}}), false);
  // This item is not part of the installed menu, so its flip changes the item but causes no
  // installation.
  EXPECT_FALSE(reinstalled());
}

TEST_F(MenuCommands, SetAsAppMenuAnswersTheStartUpMenuFirstThenThePreviousOne) {
  const json first = make("Menu", {{"items", {{{"text", "A"}, {"items", json::array()}}}}});
  const json second = make("Menu");
  const json start_up = ok("set_as_app_menu", {{"rid", first[0]}});
  const auto kept = korvandel::app::startup_menu(app);
  ASSERT_TRUE(kept);
  // The first installation hands back the start-up menu under its original id, so a page can keep
  // it and restore it later.
  EXPECT_EQ(start_up[1], kept->id);
  ASSERT_TRUE(loop.menu);
  EXPECT_TRUE(loop.menu->shown);
  ASSERT_EQ(loop.menu->submenus.size(), 1u);
  EXPECT_EQ(loop.menu->submenus[0].text, "A");
  EXPECT_EQ(loop.menu->about.name, "Korvandel");
  // The start-up menu as an object: the ids the platform got at start-up.
  const json submenus = ok("items", item_of(start_up));
  ASSERT_EQ(submenus.size(), kept->menu.submenus.size());
  for (std::size_t i = 0; i < submenus.size(); ++i) {
    EXPECT_EQ(submenus[i][1], kept->menu.submenus[i].id);
    EXPECT_EQ(submenus[i][2], "Submenu");
  }
  const json previous = ok("set_as_app_menu", {{"rid", second[0]}});
  EXPECT_EQ(previous[1], first[1]);
  // The answer names the previous menu by a new resource id; the one from `new` is a separate
  // entry for the same menu.
  EXPECT_NE(previous[0], first[0]);
  EXPECT_TRUE(loop.menu->submenus.empty());
  // The start-up menu can be installed again.
  ok("set_as_app_menu", {{"rid", start_up[0]}});
  EXPECT_EQ(loop.menu->submenus.size(), 6u);
  // Besides the items, the mark that tells the platform which submenu is the window menu has to
  // come back with the start-up menu.
  EXPECT_EQ(loop.menu->window_menu_id, korvandel::app::window_menu_id);
}

TEST_F(MenuCommands, TheInstalledMenuHandsThePlatformTheWholeTree) {
  const json items = {
      {{"id", "k"}, {"text", "&Keyed"}, {"enabled", false}, {"accelerator", "CmdOrCtrl+Shift+K"}},
      {{"id", "c"}, {"text", "Checked"}, {"checked", true}},
      {{"id", "i"}, {"text", "Pictured"}, {"icon", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}}},
      {{"item", "Copy"}},
      {{"item", {{"About", {{"name", "Other"}, {"authors", {"A", "B"}}, {"copyright", "C"}}}}}},
  };
  // As a description, text with an icon makes an icon item: the submenu gets its icon here.
  const json sub = make("Submenu", {{"id", "s"}, {"text", "File"}, {"icon", "Folder"}, {"items", items}});
  const json bar = make("Menu", {{"items", {ref(sub, "Submenu")}}});
  ok("set_as_app_menu", {{"rid", bar[0]}});
  ASSERT_TRUE(loop.menu);
  const auto& shown = loop.menu->submenus.at(0);
  EXPECT_EQ(shown.role, menu_role::submenu);
  // A named icon reaches the platform as a name without pixels; an icon given as image data
  // arrives as pixels, as the Pictured item shows.
  EXPECT_EQ(shown.icon, (platform::menu_icon{std::nullopt, "folder"}));
  ASSERT_EQ(shown.children.size(), 5u);
  const auto& keyed = shown.children[0];
  EXPECT_EQ(keyed.id, "k");
  // The ampersand has been removed before the text reaches the platform.
  EXPECT_EQ(keyed.text, "Keyed");
  EXPECT_FALSE(keyed.enabled);
  EXPECT_EQ(keyed.accel, (platform::accelerator{true, true, false, false, "k"}));
  EXPECT_FALSE(keyed.checked);
  EXPECT_EQ(shown.children[1].checked, true);
  ASSERT_TRUE(shown.children[2].icon);
  EXPECT_EQ(shown.children[2].icon->image, (platform::rgba_image{1, 1, {1, 2, 3, 4}}));
  EXPECT_EQ(shown.children[3].role, menu_role::copy);
  // The description gave no accelerator; the standard Copy item brings its own, command and C.
  EXPECT_EQ(shown.children[3].accel, (platform::accelerator{true, false, false, false, "c"}));
  const auto& about = shown.children[4];
  EXPECT_EQ(about.role, menu_role::about);
  ASSERT_TRUE(about.about);
  // The given name replaces the application's, while the version, which the description leaves
  // out, is filled in.
  EXPECT_EQ(about.about->name, "Other");
  EXPECT_EQ(about.about->version, "0.1.1");
  EXPECT_EQ(about.about->authors, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(about.about->copyright, "C");
}

// A change to an item of the installed menu installs it again; other changes do not.
TEST_F(MenuCommands, ChangesToTheInstalledMenuShowAtOnce) {
  const json item = make("MenuItem", {{"text", "Old"}});
  const json check = make("Check", {{"text", "C"}});
  const json pictured = make("Icon", {{"text", "I"}, {"icon", "Add"}});
  const json sub =
      make("Submenu", {{"text", "S"}, {"items", {ref(item, "MenuItem"), ref(check, "Check"), ref(pictured, "Icon")}}});
  const json bar = make("Menu", {{"items", {ref(sub, "Submenu")}}});
  const json outside = make("MenuItem", {{"text", "Elsewhere"}});
  ok("set_as_app_menu", {{"rid", bar[0]}});
  // Takes the extra arguments by value and completes them with the item's `rid` and `kind`, so
  // each row below shows only what it changes.
  const auto on = [](const json& made, const std::string& kind, json extra) {
    extra["rid"] = made[0];
    extra["kind"] = kind;
    return extra;
  };
  // The rows run in order on one submenu and build on each other. It starts as Old, C, I; after
  // the rename, the append, the prepend and the insert it reads First, Second, New, C, I, More.
  // Removing index 0 and then the check item leaves Second, New, I, More. Moving a row changes the
  // final list checked below.
  const std::vector<std::pair<std::string, json>> rows{
      {"set_text", on(item, "MenuItem", {{"text", "New"}})},
      {"set_enabled", on(item, "MenuItem", {{"enabled", false}})},
      {"set_accelerator", on(item, "MenuItem", {{"accelerator", "Alt+F4"}})},
      {"set_accelerator", on(item, "MenuItem", {{"accelerator", nullptr}})},
      {"set_checked", on(check, "Check", {{"checked", true}})},
      {"set_icon", on(pictured, "Icon", {{"icon", "TrashFull"}})},
      {"set_icon", on(sub, "Submenu", {{"icon", nullptr}})},
      {"append", on(sub, "Submenu", {{"items", {{{"text", "More"}}}}})},
      {"prepend", on(sub, "Submenu", {{"items", {{{"text", "First"}}}}})},
      {"insert", on(sub, "Submenu", {{"items", {{{"text", "Second"}}}}, {"position", 1}})},
      {"remove_at", on(sub, "Submenu", {{"position", 0}})},
      {"remove", on(sub, "Submenu", {{"item", ref(check, "Check")}})},
  };
  for (const auto& [command, body] : rows) {
    // Cleared for each row, so that one command's installation cannot hide that the next made
    // none.
    loop.calls.clear();
    ASSERT_TRUE(run(command, body)) << command;
    EXPECT_TRUE(reinstalled()) << command << " " << body;
  }
  const auto& shown = loop.menu->submenus.at(0).children;
  std::vector<std::string> texts;
  for (const auto& i : shown) texts.push_back(i.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Second", "New", "I", "More"}));
  EXPECT_FALSE(shown[1].enabled);
  // The first `set_accelerator` row gave Alt+F4; the null in the second took it away again.
  EXPECT_FALSE(shown[1].accel);
  // The platform name of an icon is not always the lower-case variant name: "TrashFull" becomes
  // "user-trash-full".
  EXPECT_EQ(shown[2].icon, (platform::menu_icon{std::nullopt, "user-trash-full"}));

  loop.calls.clear();
  ok("set_text", on(outside, "MenuItem", {{"text", "Still elsewhere"}}));
  // Naming a submenu as the windows menu does not install the bar again, even though the submenu
  // is in it.
  ok("set_as_windows_menu_for_nsapp", {{"rid", sub[0]}});
  EXPECT_FALSE(reinstalled());
}

TEST_F(MenuCommands, AcceleratorsAndIconsAreCheckedBeforeTheyChangeAnything) {
  const json item = make("MenuItem", {{"text", "a"}, {"accelerator", "Ctrl+K"}});
  const json pictured = make("Icon", {{"text", "I"}});
  // Values of the wrong type fail as arguments, with the argument and command named. A string such
  // as "Ctrl+Nope" decodes and fails only when it is interpreted, and so carries the menu's own
  // message.
  const std::vector<std::tuple<std::string, json, std::string>> rows{
      {"set_accelerator",
       {{"rid", item[0]}, {"kind", "MenuItem"}, {"accelerator", "Ctrl+Nope"}},
       "menu error: invalid accelerator `Ctrl+Nope`: unknown key `Nope`"},
      {"set_accelerator",
       {{"rid", item[0]}, {"kind", "MenuItem"}, {"accelerator", 5}},
       "invalid args `accelerator` for command `set_accelerator`: invalid type: integer `5`, expected a string"},
      {"set_icon",
       {{"rid", pictured[0]}, {"kind", "Icon"}, {"icon", true}},
       "invalid args `icon` for command `set_icon`: data did not match any variant of untagged enum Icon"},
      {"set_icon",
       {{"rid", pictured[0]}, {"kind", "Icon"}, {"icon", "Teleport"}},
       " expected RGBA image data, found a file path"},
      {"set_icon",
       {{"rid", pictured[0]}, {"kind", "Icon"}, {"icon", {1, 2, 3}}},
       " expected RGBA image data, found raw bytes"},
  };
  for (const auto& [command, body, message] : rows) EXPECT_EQ(refused(command, body), message) << body;

  // An image resource serves as an icon too.
  const auto image = app.resources().webview("main").insert(
      std::make_shared<image::image>(std::vector<std::uint8_t>{9, 9, 9, 9, 8, 8, 8, 8}, 2, 1));
  ASSERT_TRUE(image);
  ok("set_icon", {{"rid", pictured[0]}, {"kind", "Icon"}, {"icon", *image}});
  const json context = make("Menu", {{"items", {ref(item, "MenuItem"), ref(pictured, "Icon")}}});
  ok("popup", item_of(context));
  ASSERT_EQ(loop.popups.size(), 1u);
  // Still the Ctrl+K from creation: the two refused changes left the item as it was.
  EXPECT_EQ(loop.popups[0].items[0].accel, (platform::accelerator{false, false, false, true, "k"}));
  ASSERT_TRUE(loop.popups[0].items[1].icon);
  // The eight bytes are two pixels of four bytes each, which matches the size of 2 by 1. An icon
  // whose size and pixels disagree is refused, as the rows on item descriptions show.
  EXPECT_EQ(loop.popups[0].items[1].icon->image, (platform::rgba_image{2, 1, {9, 9, 9, 9, 8, 8, 8, 8}}));
}

TEST_F(MenuCommands, APopupOpensWhereAskedInLogicalPixels) {
  // A factor other than 1 is needed to tell the two units apart: Physical 200, 120 is halved to
  // 100, 60, while Logical 100, 120 passes through unchanged. A null `at` leaves the position to
  // the platform.
  loop.window_states["main"].scale_factor = 2;
  const json context = make("Menu", {{"items", {{{"id", "one"}, {"text", "One"}}}}});
  struct row {
    json at;
    std::optional<platform::position> expected;
  };
  const std::vector<row> rows{
      {{{"Physical", {{"x", 200}, {"y", 120}}}}, platform::position{100, 60}},
      {{{"Logical", {{"x", 100}, {"y", 120}}}}, platform::position{100, 120}},
      {nullptr, std::nullopt},
  };
  for (const auto& r : rows) {
    json body = item_of(context);
    body["at"] = r.at;
    ASSERT_EQ(ok("popup", body), nullptr) << r.at;
    ASSERT_FALSE(loop.popups.empty());
    EXPECT_EQ(loop.popups.back().window, "main");
    EXPECT_EQ(loop.popups.back().at, r.expected) << r.at;
    ASSERT_EQ(loop.popups.back().items.size(), 1u);
    EXPECT_EQ(loop.popups.back().items[0].id, "one");
  }
  loop.popups.clear();
  json elsewhere = item_of(context);
  elsewhere["window"] = "nowhere";
  // An unknown window is no error: the command answers null and opens nothing.
  EXPECT_EQ(ok("popup", elsewhere), nullptr);
  EXPECT_TRUE(loop.popups.empty());
  // Set back to null so that `at` is the only argument left to refuse.
  elsewhere["window"] = nullptr;
  elsewhere["at"] = {{"Sideways", {{"x", 1}, {"y", 2}}}};
  EXPECT_EQ(refused("popup", elsewhere),
            "invalid args `at` for command `popup`: unknown variant `Sideways`, expected `Physical` or `Logical`");
}

TEST_F(MenuCommands, WindowMenusAreRecordedPerWindow) {
  const json first = make("Menu");
  const json second = make("Menu");
  // Null because nothing was recorded before. Without a `window` argument the calling window is
  // meant, and the next call, which names "main", finds this same record.
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", first[0]}}), nullptr);
  const json previous = ok("set_as_window_menu", {{"rid", second[0]}, {"window", "main"}});
  EXPECT_EQ(previous[1], first[1]);
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", first[0]}, {"window", "nowhere"}}), nullptr);
  // The previous menu is still the second one, so the call for the unknown window recorded nothing
  // under "main".
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", first[0]}})[1], second[1]);
  // Recording a window's menu leaves the application menu alone.
  EXPECT_FALSE(reinstalled());
  set.on_event(app, run_event{run_event::kind::window_destroyed, std::nullopt, "main", {}});
  // The record was dropped with the window; otherwise the answer would name the first menu.
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", second[0]}}), nullptr);
}

TEST_F(MenuCommands, CreateDefaultMakesAFreshDefaultMenu) {
  const json made = ok("create_default", json::object());
  // The new menu takes the next generated number, so it is a separate menu and not the start-up
  // menu handed out again.
  EXPECT_EQ(made[1], "27");
  const json submenus = ok("items", item_of(made));
  ASSERT_EQ(submenus.size(), 6u);
  EXPECT_EQ(submenus[0][1], "28");
  // The window submenu has a fixed id instead of a generated one, and that id is how it is
  // recognised when the menu is installed.
  EXPECT_EQ(submenus[4][1], korvandel::app::window_menu_id);
  const json file = ok("items", item_of(submenus[1], "Submenu"));
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0][2], "Predefined");
  EXPECT_EQ(ok("text", {{"rid", file[0][0]}, {"kind", "Predefined"}}), "Close Window");
  // Making the menu does not install it; that takes a separate `set_as_app_menu`.
  EXPECT_FALSE(reinstalled());
}

// The installing commands run on the worker pool; the platform is reached on the main thread.
TEST_F(MenuCommands, WorkerCommandsTouchThePlatformOnTheMainThreadOnly) {
  const json bar = make("Menu", {{"items", {{{"text", "S"}, {"items", {{{"text", "a"}}}}}}}});
  // These calls start off the main thread, as they would on the worker pool, so any direct use of
  // the platform by a command would set the flag checked at the end.
  EXPECT_TRUE(loop.on_worker([&] { return run("set_as_app_menu", {{"rid", bar[0]}}); }));
  EXPECT_TRUE(loop.on_worker([&] { return run("popup", item_of(bar)); }));
  EXPECT_TRUE(loop.on_worker([&] { return run("set_as_window_menu", {{"rid", bar[0]}}); }));
  // Shows that the popup really reached the platform; without this, commands that did nothing
  // would pass the thread check as well.
  EXPECT_EQ(loop.popups.size(), 1u);
  EXPECT_FALSE(loop.touched_off_main_thread);
}

}  // namespace
}  // namespace korvandel::commands::menu
