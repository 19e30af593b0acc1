#include <limits>

#include "bridge/args/arguments.hpp"
#include "commands/image/image.hpp"

namespace korvandel::commands::image {
namespace {

using json = nlohmann::json;

bool is_byte(const json& v) { return v.is_number_unsigned() && v.get<std::uint64_t>() <= 255; }

bool is_u32(const json& v) {
  return v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max();
}

bool is_byte_array(const json& v) {
  if (!v.is_array()) return false;
  for (const auto& item : v) {
    if (!is_byte(item)) return false;
  }
  return true;
}

std::vector<std::uint8_t> bytes_of(const json& v) {
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  for (const auto& item : v) out.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
  return out;
}

constexpr const char* unsupported = " expected RGBA image data, found ";

}  // namespace

error invalid_resource(korvandel::app::resource_id id) {
  return error("The resource id " + std::to_string(id) + " is invalid.");
}

korvandel::app::resource_table& webview_table(const korvandel::app::call& call) {
  return call.app.resources().webview(call.webview_label);
}

result<argument> parse_argument(const json& value) {
  if (value.is_string()) return argument(file_path{value.get<std::string>()});
  if (is_byte_array(value)) return argument(raw_bytes{bytes_of(value)});
  if (is_u32(value))
    return argument(resource_ref{static_cast<korvandel::app::resource_id>(value.get<std::uint64_t>())});
  if (value.is_object()) {
    const auto rgba = value.find("rgba");
    const auto width = value.find("width");
    const auto height = value.find("height");
    if (rgba != value.end() && width != value.end() && height != value.end() && is_byte_array(*rgba) &&
        is_u32(*width) && is_u32(*height)) {
      return argument(pixels{bytes_of(*rgba), static_cast<std::uint32_t>(width->get<std::uint64_t>()),
                             static_cast<std::uint32_t>(height->get<std::uint64_t>())});
    }
  }
  return fail("data did not match any variant of untagged enum JsImage");
}

result<std::shared_ptr<const image>> to_image(const argument& arg, const korvandel::app::resource_table& table) {
  if (std::holds_alternative<file_path>(arg)) return fail(std::string(unsupported) + "a file path");
  if (std::holds_alternative<raw_bytes>(arg)) return fail(std::string(unsupported) + "raw bytes");
  if (const auto* ref = std::get_if<resource_ref>(&arg)) {
    auto found = table.get<image>(ref->id);
    if (!found) return unexpected(invalid_resource(ref->id));
    return std::shared_ptr<const image>(std::move(found));
  }
  const auto& p = std::get<pixels>(arg);
  return std::shared_ptr<const image>(std::make_shared<image>(p.rgba, p.width, p.height));
}

result<std::shared_ptr<const image>> read_argument(const korvandel::app::call& call, std::string_view key) {
  auto shape = bridge::args::required<argument>(call, key, parse_argument);
  if (!shape) return unexpected(std::move(shape).error());
  return to_image(*shape, webview_table(call));
}

}  // namespace korvandel::commands::image
