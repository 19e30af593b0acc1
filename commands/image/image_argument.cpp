/*
 * Turns the JSON of an image argument into an image in two steps. parse_argument decides only
 * which shape the value has; to_image then refuses paths and raw bytes, looks an id up, or wraps
 * the given pixels. Because the steps are separate, a path is recognised and refused with its own
 * message instead of counting as malformed.
 */
#include <optional>

#include "bridge/args/arguments.hpp"
#include "commands/image/image.hpp"

namespace korvandel::commands::image {
namespace {

using json = nlohmann::json;

namespace args = bridge::args;

// Integers count by value, whether the JSON holds them signed or unsigned.
std::optional<std::uint32_t> u32_of(const json& v) {
  auto n = args::to_u32(v);
  if (!n) return std::nullopt;
  return *n;
}

// Drops the converter's error text: the caller only asks whether the value fits before it tries
// the next shape.
std::optional<std::vector<std::uint8_t>> bytes_of(const json& v) {
  auto bytes = args::to_bytes(v);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

constexpr const char* unsupported = " expected RGBA image data, found ";

}  // namespace

error invalid_resource(korvandel::app::resource_id id) {
  return error("The resource id " + std::to_string(id) + " is invalid.");
}

korvandel::app::resource_table& webview_table(const korvandel::app::call& call) {
  return call.app.resources().webview(call.webview_label);
}

// The first shape that fits wins. With [1, 2, 3] the value is raw bytes, with 7 it is resource id
// 7, and an object needs all three of `rgba`, `width` and `height`. An object whose width is -1
// fits nothing and ends in the general message.
result<argument> parse_argument(const json& value) {
  if (value.is_string()) return argument(file_path{value.get<std::string>()});
  if (auto bytes = bytes_of(value)) return argument(raw_bytes{std::move(*bytes)});
  if (auto id = u32_of(value)) return argument(resource_ref{*id});
  if (value.is_object() && value.contains("rgba") && value.contains("width") && value.contains("height")) {
    auto data = bytes_of(value["rgba"]);
    auto width = u32_of(value["width"]);
    auto height = u32_of(value["height"]);
    if (data && width && height) return argument(pixels{std::move(*data), *width, *height});
  }
  return fail("data did not match any variant of untagged enum JsImage");
}

result<std::shared_ptr<const image>> to_image(const argument& arg, const korvandel::app::resource_table& table) {
  if (std::holds_alternative<file_path>(arg)) return fail(std::string(unsupported) + "a file path");
  if (std::holds_alternative<raw_bytes>(arg)) return fail(std::string(unsupported) + "raw bytes");
  if (const auto* ref = std::get_if<resource_ref>(&arg)) {
    auto found = table.get<image>(ref->id);
    if (!found) return unexpected(invalid_resource(ref->id));
    // Shares the table's image instead of copying it, so it stays alive for the caller even if the
    // id is removed meanwhile.
    return std::shared_ptr<const image>(std::move(found));
  }
  const auto& p = std::get<pixels>(arg);
  // Inline pixels become a new image owned by the caller alone; it gets no resource id.
  return std::shared_ptr<const image>(std::make_shared<image>(p.rgba, p.width, p.height));
}

result<std::shared_ptr<const image>> read_argument(const korvandel::app::call& call, std::string_view key) {
  auto shape = bridge::args::required<argument>(call, key, parse_argument);
  if (!shape) return forward_error(shape);
  return to_image(*shape, webview_table(call));
}

}  // namespace korvandel::commands::image
