/*
 * Reads standard items from JSON and later fills in what an About item shows. Parsing only checks
 * shapes and keeps the icon as an unresolved argument, since it has no resource table.
 * to_about_info then resolves the icon and applies the application's defaults. Between the two
 * steps an empty optional means that the page gave no value.
 */
#include "commands/menu/predefined.hpp"

#include <utility>

#include "bridge/args/arguments.hpp"
#include "commands/menu/icon.hpp"
#include "support/json_text.hpp"

namespace korvandel::commands::menu {
namespace {

using json = nlohmann::json;
using platform::menu_role;
namespace args = bridge::args;

// Matching is exact and case-sensitive. The order here is also the order in which unknown_variant
// lists the names.
constexpr std::pair<std::string_view, menu_role> standard_names[] = {
    {"Separator", menu_role::separator},
    {"Copy", menu_role::copy},
    {"Cut", menu_role::cut},
    {"Paste", menu_role::paste},
    {"SelectAll", menu_role::select_all},
    {"Undo", menu_role::undo},
    {"Redo", menu_role::redo},
    {"Minimize", menu_role::minimize},
    {"Maximize", menu_role::zoom},
    {"Fullscreen", menu_role::toggle_fullscreen},
    {"Hide", menu_role::hide},
    {"HideOthers", menu_role::hide_others},
    {"ShowAll", menu_role::show_all},
    {"CloseWindow", menu_role::close_window},
    {"Quit", menu_role::quit},
    {"About", menu_role::about},
    {"Services", menu_role::services},
    {"BringAllToFront", menu_role::bring_all_to_front},
};

// Builds the list from the table, so a new name shows up in the error without further edits: "...
// expected one of `Separator`, `Copy`, ...".
std::string unknown_variant(const std::string& name) {
  std::string text = "unknown variant `" + name + "`, expected one of ";
  bool first = true;
  for (const auto& [standard, role] : standard_names) {
    text += (first ? "`" : ", `") + std::string(standard) + "`";
    first = false;
  }
  return text;
}

// One optional member: absent and null leave `out` empty.
template <class T, class F>
result<void> member(const json& object, const char* key, F read, std::optional<T>& out) {
  // A value of the wrong type is an error, not an absence: null for `name` leaves it empty, while
  // a value that `read` refuses fails the whole metadata.
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  auto value = read(*it);
  if (!value) return forward_error(value);
  out = std::move(*value);
  return {};
}

result<about_metadata> parse_metadata(const json& v) {
  if (!v.is_object()) return fail(json_text::invalid_type(v, "struct AboutMetadata"));
  about_metadata m;
  // Pairs each key with the field it fills, so all the text members share one loop. The pointers
  // lead into `m`, which must stay in place until the loop ends.
  const std::pair<const char*, std::optional<std::string>*> strings[] = {
      {"name", &m.name},
      {"version", &m.version},
      {"shortVersion", &m.short_version},
      {"comments", &m.comments},
      {"copyright", &m.copyright},
      {"license", &m.license},
      {"website", &m.website},
      {"websiteLabel", &m.website_label},
      {"credits", &m.credits},
  };
  for (const auto& [key, out] : strings) {
    if (auto read = member(v, key, args::to_string, *out); !read) return forward_error(read);
  }
  // Keys not named in this function are ignored.
  if (auto read = member(v, "authors", args::to_strings, m.authors); !read) return forward_error(read);
  if (auto read = member(v, "icon", image::parse_argument, m.icon); !read) return forward_error(read);
  return m;
}

}  // namespace

result<predefined_value> parse_predefined(const json& value) {
  if (value.is_string()) {
    const auto& name = value.get_ref<const std::string&>();
    for (const auto& [standard, role] : standard_names) {
      if (standard == name) return predefined_value{role, std::nullopt};
    }
    return fail(unknown_variant(name));
  }
  // The object form must have exactly one member, whose key names the item; an empty object or one
  // with two members falls through to the type error.
  if (value.is_object() && value.size() == 1) {
    const auto only = value.begin();
    if (only.key() != "About") return fail(unknown_variant(only.key()));
    predefined_value about{menu_role::about, std::nullopt};
    // {"About": null} gives the same result as the string "About", while {"About": {}} gives
    // metadata with every field empty.
    if (only->is_null()) return about;
    auto metadata = parse_metadata(*only);
    if (!metadata) return forward_error(metadata);
    about.about = std::move(*metadata);
    return about;
  }
  return fail(json_text::invalid_type(value, "enum PredefinedMenuItem"));
}

result<platform::about_info> to_about_info(const about_metadata& m, const std::string& app_name,
                                           const std::string& app_version,
                                           const korvandel::app::resource_table& table) {
  platform::about_info info;
  // The default replaces only an absent value: an empty name from the page stays empty.
  info.name = m.name.value_or(app_name);
  info.version = m.version.value_or(app_version);
  info.short_version = m.short_version;
  info.comments = m.comments;
  info.copyright = m.copyright;
  info.license = m.license;
  info.website = m.website;
  info.website_label = m.website_label;
  info.credits = m.credits;
  info.authors = m.authors.value_or(std::vector<std::string>{});
  // The only step that can fail; the error is passed on and no partial facts are returned.
  if (m.icon) {
    auto icon = to_platform_image(*m.icon, table);
    if (!icon) return forward_error(icon);
    info.icon = std::move(*icon);
  }
  return info;
}

}  // namespace korvandel::commands::menu
