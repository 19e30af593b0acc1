/*
 * Checks how images and other resources live under numeric ids: images made and read back through
 * commands, image arguments decoded from JSON, and resources closed again. Commands are invoked
 * directly on the test thread with the webview "main" as the caller, and the tests reach into the
 * application, window and webview tables of the same app handle to place objects or to see what is
 * left.
 */
#include <gtest/gtest.h>

#include "commands/image/image.hpp"
#include "commands/resources/resources.hpp"
#include "tests/unit/commands/test_app.hpp"

namespace korvandel::commands {
namespace {

using json = nlohmann::json;
using namespace korvandel::testing;

struct ImageTest : ::testing::Test {
  // Both command sets work on this one app, so an id made by the image commands can be closed by
  // the resource commands.
  korvandel::app::app_handle app{make_test_state()};
  korvandel::app::command_set images = image::command_set();
  korvandel::app::command_set resources = resources::command_set();
};

TEST_F(ImageTest, NewImageAnswersAnIdWhoseDataAndSizeReadBack) {
  // Data shorter than width x height x 4 is accepted as it is.
  auto id = json_of(invoke(images, app, "new", json{{"rgba", {1, 2, 3}}, {"width", 4}, {"height", 5}}));
  ASSERT_TRUE(id.is_number_unsigned());
  EXPECT_EQ(json_of(invoke(images, app, "rgba", json{{"rid", id}})), json({1, 2, 3}));
  EXPECT_EQ(json_of(invoke(images, app, "size", json{{"rid", id}})), (json{{"width", 4}, {"height", 5}}));
  // Ids are random, not sequential.
  auto other = json_of(invoke(images, app, "new", json{{"rgba", json::array()}, {"width", 0}, {"height", 0}}));
  EXPECT_NE(other, id);
}

TEST_F(ImageTest, RefusalsAndUnknownIds) {
  EXPECT_EQ(error_of(invoke(images, app, "rgba", json{{"rid", 7}})), "The resource id 7 is invalid.");
  EXPECT_EQ(error_of(invoke(images, app, "size", json{{"rid", 7}})), "The resource id 7 is invalid.");
  EXPECT_TRUE(error_of(invoke(images, app, "from_bytes", json{{"bytes", {1}}}))
                  .starts_with("from_bytes is only supported if the `image-ico` or `image-png`"));
  EXPECT_TRUE(error_of(invoke(images, app, "from_path", json::object()))
                  .starts_with("from_path is only supported if the `image-ico` or `image-png`"));
  // 256 is one above the largest value of a byte; it is refused, not wrapped to 0.
  EXPECT_EQ(error_of(invoke(images, app, "new", json{{"rgba", {256}}, {"width", 1}, {"height", 1}})),
            "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8");
}

TEST_F(ImageTest, ImagesLiveInTheCallingWebviewsTableOnly) {
  // The id is valid in the application's table, but the image commands look only in the calling
  // webview's table. `close` behaves differently and does search the wider tables.
  auto id = app.resources().application().insert(std::make_shared<image::image>(std::vector<std::uint8_t>{}, 1, 1));
  ASSERT_TRUE(id);
  EXPECT_EQ(error_of(invoke(images, app, "size", json{{"rid", *id}})),
            "The resource id " + std::to_string(*id) + " is invalid.");
}

TEST_F(ImageTest, ImageArgumentsOfEveryShape) {
  auto stored =
      app.resources().webview("main").insert(std::make_shared<image::image>(std::vector<std::uint8_t>{9}, 2, 3));
  ASSERT_TRUE(stored);
  // This id exists but names a plain resource. The typed lookup treats it like an unknown id, so
  // both give the same message.
  auto not_an_image = app.resources().webview("main").insert(std::make_shared<korvandel::app::resource>());
  ASSERT_TRUE(not_an_image);
  const std::string no_variant =
      "invalid args `image` for command `write_image`: data did not match any variant of untagged enum JsImage";
  struct case_ {
    json value;
    std::string error;  // empty: an image of width 2
  };
  // An array counts as raw bytes only if its values fit a byte: {1, 2, 255} is recognised and
  // refused as bytes, while {1, 256} matches no shape. An empty array still counts as bytes. A
  // number is taken as a resource id, so -1 and 1.5 match nothing. The leading space in some
  // messages is part of the expected text.
  const case_ cases[] = {
      {"/tmp/icon.png", " expected RGBA image data, found a file path"},
      {json({1, 2, 255}), " expected RGBA image data, found raw bytes"},
      {json::array(), " expected RGBA image data, found raw bytes"},
      {*stored, ""},
      {*not_an_image, "The resource id " + std::to_string(*not_an_image) + " is invalid."},
      {12345, "The resource id 12345 is invalid."},
      {json{{"rgba", {1, 2, 3, 4}}, {"width", 2}, {"height", 1}}, ""},
      {json{{"rgba", {1, 2, 3, 4}}, {"width", 2}}, no_variant},
      {json({1, 256}), no_variant},
      {-1, no_variant},
      {1.5, no_variant},
      {true, no_variant},
      {nullptr, no_variant},
  };
  for (const auto& c : cases) {
    auto call = make_call(app, "write_image", json{{"image", c.value}});
    auto img = image::read_argument(call, "image");
    if (c.error.empty()) {
      ASSERT_TRUE(img) << c.value.dump() << ": " << img.error().message;
      EXPECT_EQ((*img)->width, 2u);
    } else {
      ASSERT_FALSE(img) << c.value.dump();
      EXPECT_EQ(img.error().message, c.error) << c.value.dump();
    }
  }
}

TEST_F(ImageTest, CloseLooksInWebviewThenWindowThenApplicationAndOnlyOnce) {
  auto& tables = app.resources();
  // The test keeps its own pointer so that it can count the owners once the table has dropped its
  // share.
  auto held = std::make_shared<image::image>(std::vector<std::uint8_t>{}, 1, 1);
  auto in_app = tables.application().insert(held);
  auto in_window = tables.window("main").insert(std::make_shared<korvandel::app::resource>());
  auto in_webview = json_of(invoke(images, app, "new", json{{"rgba", json::array()}, {"width", 1}, {"height", 1}}));
  ASSERT_TRUE(in_app && in_window);
  // Each id sits in a different table, and none is named in the call, so `close` has to find the
  // right one by itself. The second call on the same id proves that the first removed the entry.
  for (json id : {in_webview, json(*in_window), json(*in_app)}) {
    EXPECT_EQ(json_of(invoke(resources, app, "close", json{{"rid", id}})), json(nullptr));
    EXPECT_EQ(error_of(invoke(resources, app, "close", json{{"rid", id}})),
              "The resource id " + id.dump() + " is invalid.");
  }
  EXPECT_EQ(tables.application().size() + tables.window("main").size() + tables.webview("main").size(), 0u);
  EXPECT_EQ(held.use_count(), 1);  // the table let go of it
  // A string of digits is not converted to a number.
  EXPECT_EQ(error_of(invoke(resources, app, "close", json{{"rid", "1"}})),
            "invalid args `rid` for command `close`: invalid type: string \"1\", expected u32");
}

TEST(ResourceTable, TypedGetAndClearAll) {
  korvandel::app::resource_tables tables;
  auto id = tables.webview("main").insert(std::make_shared<image::image>(std::vector<std::uint8_t>{}, 1, 1));
  ASSERT_TRUE(id);
  EXPECT_TRUE(tables.webview("main").get<image::image>(*id));
  EXPECT_TRUE(tables.webview("main").get(*id));
  tables.application().add(1, std::make_shared<int>(1));  // untyped holders still fit
  // The entry exists but holds an `int`, so asking for an image yields nothing instead of a
  // wrongly typed pointer.
  EXPECT_FALSE(tables.application().get<image::image>(1));
  tables.clear_all();
  EXPECT_EQ(tables.webview("main").size() + tables.application().size(), 0u);
}

}  // namespace
}  // namespace korvandel::commands
