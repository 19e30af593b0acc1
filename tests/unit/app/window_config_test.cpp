/*
 * Checks how window entries and colours are read from JSON, and what the embedded configuration
 * holds. The tests hand small JSON values to read_window_config or read_color, which return either
 * the parsed value or an error with a message. Keys left out take defaults, while an unknown key
 * or a wrongly typed value fails the whole entry. The last test takes its values from
 * generate_context instead and checks the finished main window.
 */
#include "app/window_config.hpp"

#include <gtest/gtest.h>

#include "app/config.hpp"
#include "app/context.hpp"

namespace korvandel::app {
namespace {

using json = nlohmann::json;

TEST(WindowConfig, MissingKeysTakeTheDefaults) {
  auto w = read_window_config(json::object());
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_EQ(w->label, "main");
  EXPECT_TRUE(w->create);
  EXPECT_EQ(w->url, "index.html");
  EXPECT_EQ(w->title, "Orbel App");
  EXPECT_EQ(w->width, 800);
  EXPECT_EQ(w->height, 600);
  EXPECT_FALSE(w->min_width);
  EXPECT_EQ(w->title_bar, title_bar_style::visible);
  EXPECT_TRUE(w->drag_drop_enabled);
  EXPECT_TRUE(w->allow_link_preview);
  EXPECT_FALSE(w->background_color);
  EXPECT_EQ(w->scroll_bar_style, "default");
}

TEST(WindowConfig, CamelCaseKeysAndKebabAliasesReadTheSameField) {
  // One value written under both spellings of a key. The last row's second spelling uses
  // underscores instead of hyphens, so an alias cannot be derived by one rule for all keys.
  struct alias_case {
    const char* camel;
    const char* kebab;
    json value;
  };
  const alias_case cases[] = {
      {"minWidth", "min-width", 480},
      {"hiddenTitle", "hidden-title", true},
      {"userAgent", "user-agent", "agent"},
      {"zoomHotkeysEnabled", "zoom-hotkeys-enabled", true},
      {"dragDropEnabled", "drag-drop-enabled", false},
      {"backgroundColor", "background-color", "#121212"},
      {"disableInputAccessoryView", "disable_input_accessory_view", true},
  };
  for (const auto& c : cases) {
    auto camel = read_window_config(json{{c.camel, c.value}});
    auto kebab = read_window_config(json{{c.kebab, c.value}});
    // An unknown key fails its entry, so a missing alias stops the test here, before the fields
    // are compared.
    ASSERT_TRUE(camel && kebab) << c.camel;
    // All seven fields are compared for every row, so a spelling that set a different field would
    // show up too.
    EXPECT_EQ(camel->min_width, kebab->min_width) << c.camel;
    EXPECT_EQ(camel->hidden_title, kebab->hidden_title) << c.camel;
    EXPECT_EQ(camel->user_agent, kebab->user_agent) << c.camel;
    EXPECT_EQ(camel->zoom_hotkeys_enabled, kebab->zoom_hotkeys_enabled) << c.camel;
    EXPECT_EQ(camel->drag_drop_enabled, kebab->drag_drop_enabled) << c.camel;
    EXPECT_EQ(camel->background_color, kebab->background_color) << c.camel;
    EXPECT_EQ(camel->disable_input_accessory_view, kebab->disable_input_accessory_view) << c.camel;
  }
  // Keys without an alias in the table have none.
  EXPECT_FALSE(read_window_config(json{{"window-classname", "x"}}));
}

TEST(WindowConfig, UnknownKeyInvalidatesTheEntry) {
  auto w = read_window_config(json{{"title", "x"}, {"colour", "#fff"}});
  ASSERT_FALSE(w);
  // rfind with position 0 can match only at the start, so this tests a prefix and leaves the rest
  // of the message free.
  EXPECT_EQ(w.error().message.rfind("unknown field `colour`", 0), 0u) << w.error().message;
}

TEST(WindowConfig, WrongTypesAreRejected) {
  // A number given as text and a boolean given as 1 are not converted. An unknown theme name is an
  // error, unlike an unknown title bar style, which reads as visible.
  for (const json& entry : {json{{"width", "800"}}, json{{"create", 1}}, json{{"theme", "Purple"}},
                            json{{"preventOverflow", "yes"}}, json{{"dataStoreIdentifier", json::array({1, 2})}}}) {
    EXPECT_FALSE(read_window_config(entry)) << entry.dump();
  }
  // An empty array is not taken for an entry without keys; only an object can give the defaults.
  EXPECT_FALSE(read_window_config(json::array()));
}

TEST(WindowConfig, TitleBarStyleIgnoresCaseAndReadsUnknownTextAsVisible) {
  // The whole text is compared once case is ignored: OVERLAY matches overlay, but OverlayX does
  // not match by its beginning and falls back to visible without an error.
  const std::pair<const char*, title_bar_style> cases[] = {
      {"Overlay", title_bar_style::overlay},         {"OVERLAY", title_bar_style::overlay},
      {"transparent", title_bar_style::transparent}, {"Visible", title_bar_style::visible},
      {"OverlayX", title_bar_style::visible},        {"", title_bar_style::visible},
  };
  for (const auto& [text, expected] : cases) {
    auto w = read_window_config(json{{"titleBarStyle", text}});
    ASSERT_TRUE(w) << text;
    EXPECT_EQ(w->title_bar, expected) << text;
  }
}

TEST(WindowConfig, PositionCountsOnlyWithBothCoordinates) {
  EXPECT_FALSE(read_window_config(json{{"x", 10}})->has_position());
  // A null coordinate is accepted and counts as left out, so the entry is still read but has no
  // position.
  EXPECT_FALSE(read_window_config(json{{"x", 10}, {"y", nullptr}})->has_position());
  EXPECT_TRUE(read_window_config(json{{"x", 10}, {"y", 20}})->has_position());
}

TEST(Color, AcceptedForms) {
  // The leading # is optional, and alpha is 255 when it is not given. Two hex digits make one
  // channel, so 12 gives 18. In the short form each digit is doubled: #abc becomes aa, bb, cc.
  const std::pair<json, color> cases[] = {
      {"#121212", {18, 18, 18, 255}},
      {"121212", {18, 18, 18, 255}},
      {json::array({18, 18, 18}), {18, 18, 18, 255}},
      {"#fff", {255, 255, 255, 255}},
      {"#abc", {0xaa, 0xbb, 0xcc, 255}},
      {"#11223344", {0x11, 0x22, 0x33, 0x44}},
      {json::array({1, 2, 3, 4}), {1, 2, 3, 4}},
      {json{{"red", 1}, {"green", 2}, {"blue", 3}, {"alpha", 4}}, {1, 2, 3, 4}},
  };
  for (const auto& [value, expected] : cases) {
    auto c = read_color(value);
    ASSERT_TRUE(c) << value.dump() << ": " << c.error().message;
    EXPECT_EQ(*c, expected) << value.dump();
  }
}

TEST(Color, RejectedForms) {
  // The length is counted without the #. #12345 is six characters long but has five digits, so it
  // is refused, as is 1234567 with seven.
  for (const char* text : {"#12345", "#1", "1234567", ""}) {
    auto c = read_color(text);
    ASSERT_FALSE(c) << text;
    EXPECT_EQ(c.error().message,
              "Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or #ffffffff");
  }
  // These fail for reasons other than hex length: #ggg has three digits that are not hex, 256 and
  // -1 lie outside 0 to 255, the array is one channel short, and the object lacks green and blue.
  // Only the failure is checked here, not its message.
  for (const json& value : {json("#ggg"), json::array({1, 2}), json::array({256, 0, 0}), json::array({-1, 0, 0}),
                            json{{"red", 1}}, json(true)}) {
    EXPECT_FALSE(read_color(value)) << value.dump();
  }
}

TEST(Configuration, EmbeddedConfigurationDescribesTheMainWindow) {
  auto ctx = generate_context();
  ASSERT_TRUE(ctx) << ctx.error().message;
  const auto& c = ctx->config;
  EXPECT_EQ(c.product_name, "Korvandel");
  EXPECT_EQ(c.identifier, "com.korvandel.desktop");
  EXPECT_EQ(ctx->package.version.to_string(), "0.1.1");
  EXPECT_EQ(ctx->package.description, "Korvandel desktop shell");
  EXPECT_EQ(ctx->default_window_icon.size(), 4096u);
  // Stops the test when the count is wrong, because the next line takes the first window by index.
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  // The window opens the configured origin itself, not the index.html that an entry without a url
  // would get. The two checks below require an https address that ends in a slash.
  EXPECT_EQ(w.url, c.origin);
  EXPECT_EQ(w.url.rfind("https://", 0), 0u);
  EXPECT_EQ(w.url.back(), '/');
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 860);
  EXPECT_EQ(w.min_width, 480);
  EXPECT_EQ(w.min_height, 480);
  EXPECT_EQ(w.title, "Korvandel");
  EXPECT_TRUE(w.hidden_title);
  EXPECT_EQ(w.title_bar, title_bar_style::overlay);
  EXPECT_EQ(w.background_color, (color{18, 18, 18, 255}));
  EXPECT_TRUE(c.plugin_config("updater").is_object());
  // The lookup gives a JSON null here instead of failing, so a caller has to check the kind of
  // value before it reads keys from it.
  EXPECT_TRUE(c.plugin_config("opener").is_null());
  EXPECT_EQ(c.bundle.icon.size(), 5u);
}

}  // namespace
}  // namespace korvandel::app
