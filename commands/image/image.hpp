#pragma once
// Images held natively as resources, and the image argument other command sets accept
// (menu icons, window icons, clipboard images).
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_set.hpp"
#include "app/resource_table.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::image {

// RGBA pixels, four bytes per pixel, rows top to bottom. The data's length is not checked
// against width x height x 4.
struct image : korvandel::app::resource {
  image(std::vector<std::uint8_t> data, std::uint32_t w, std::uint32_t h)
      : rgba(std::move(data)), width(w), height(h) {}
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

// The shapes an image argument may take, tried in this order.
struct file_path {
  std::string path;
};
struct raw_bytes {
  std::vector<std::uint8_t> data;
};
struct resource_ref {
  korvandel::app::resource_id id = 0;
};
struct pixels {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};
using argument = std::variant<file_path, raw_bytes, resource_ref, pixels>;

// Reads the shape of `value`; a value of no shape fails with
// "data did not match any variant of untagged enum JsImage".
[[nodiscard]] result<argument> parse_argument(const nlohmann::json& value);
// The image the argument names. Paths and raw bytes are refused; a resource id is looked
// up in `table` (an unknown one: "The resource id N is invalid.").
[[nodiscard]] result<std::shared_ptr<const image>> to_image(const argument& arg,
                                                            const korvandel::app::resource_table& table);

// Reads the argument `key` of `call` as an image, looking ids up in the calling webview's
// table. A shape error is an argument error ("invalid args `key` for command ...").
[[nodiscard]] result<std::shared_ptr<const image>> read_argument(const korvandel::app::call& call,
                                                                 std::string_view key);

// "The resource id N is invalid."
[[nodiscard]] error invalid_resource(korvandel::app::resource_id id);

// The calling webview's resource table.
[[nodiscard]] korvandel::app::resource_table& webview_table(const korvandel::app::call& call);

// The `image` command set: new, from_bytes, from_path, rgba, size.
[[nodiscard]] korvandel::app::command_set command_set();

}  // namespace korvandel::commands::image
