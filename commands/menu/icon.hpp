#pragma once
// The icon of an icon item or submenu: the name of a standard icon ("Add", "Folder",
// "TrashFull", ...; shown as the desktop theme's icon of that meaning) or an image argument.
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/resource_table.hpp"
#include "commands/image/image.hpp"
#include "platform/platform.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::menu {

// A standard icon, by the theme icon name it is shown with.
struct named_icon {
  std::string theme_name;
};
using icon_value = std::variant<named_icon, image::argument>;

// The theme icon name for a standard icon name; empty when `name` is not one.
[[nodiscard]] std::string_view theme_icon_name(std::string_view name);

// Reads an icon value: a standard icon name first, then any image argument shape. A value
// of neither form fails with "data did not match any variant of untagged enum Icon".
[[nodiscard]] result<icon_value> parse_icon(const nlohmann::json& value);

// The pixels of an image argument, resolved against `table`: the image argument's own
// failures, or "menu error: ..." when the data does not hold exactly width x height pixels.
[[nodiscard]] result<platform::rgba_image> to_platform_image(const image::argument& argument,
                                                             const korvandel::app::resource_table& table);

// The icon as the platform shows it; images as to_platform_image() reads them.
[[nodiscard]] result<platform::menu_icon> to_menu_icon(const icon_value& icon,
                                                       const korvandel::app::resource_table& table);

}  // namespace korvandel::commands::menu
