#pragma once
// Standard items as pages name them ("Copy", "CloseWindow", {"About": {...}}), and the
// facts an About item may carry.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/resource_table.hpp"
#include "commands/image/image.hpp"
#include "platform/platform.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::menu {

// What an About item shows; every fact optional.
struct about_metadata {
  std::optional<std::string> name, version, short_version, comments, copyright, license, website, website_label,
      credits;
  std::optional<std::vector<std::string>> authors;
  std::optional<image::argument> icon;
};

struct predefined_value {
  platform::menu_role role = platform::menu_role::separator;
  std::optional<about_metadata> about;  // About given as {"About": {...}}
};

// A standard item: the name as a string, or {"About": metadata or null}. Failures are
// the details of an argument error ("unknown variant `X`, expected one of ...").
[[nodiscard]] result<predefined_value> parse_predefined(const nlohmann::json& value);

// What the About item shows: the given facts, the application's name and version where
// none are given. The icon is resolved against `table`.
[[nodiscard]] result<platform::about_info> to_about_info(const about_metadata& metadata, const std::string& app_name,
                                                         const std::string& app_version,
                                                         const korvandel::app::resource_table& table);

}  // namespace korvandel::commands::menu
