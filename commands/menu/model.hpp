#pragma once
// The menu objects pages build: menus, submenus, plain, check and icon items and the
// standard (predefined) items. They live in resource tables, and a menu holds its children
// as shared objects, so one item may sit in several menus and be held under several
// resource ids. Objects are read and changed on the main thread only.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/menu.hpp"
#include "app/resource_table.hpp"
#include "platform/platform.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::menu {

enum class item_kind { menu, submenu, menu_item, predefined, check, icon };

// "Menu", "Submenu", "MenuItem", "Predefined", "Check", "Icon".
[[nodiscard]] std::string_view kind_name(item_kind kind);
// Converter for a `kind` argument: one of the names above.
[[nodiscard]] result<item_kind> to_item_kind(const nlohmann::json& value);

struct menu_object : korvandel::app::resource {
  menu_object(item_kind k, std::string menu_id) : kind(k), id(std::move(menu_id)) {}

  const item_kind kind;
  const std::string id;  // what activations report
  std::string text;      // as shown: mnemonic marks already removed
  bool enabled = true;
  std::optional<platform::accelerator> accelerator;      // plain, check, icon and standard items
  bool checked = false;                                  // check items
  std::optional<platform::menu_icon> icon;               // icon items and submenus
  platform::menu_role role = platform::menu_role::none;  // standard items
  std::optional<platform::about_info> about;             // the About item, when given its own facts
  std::vector<std::shared_ptr<menu_object>> items;       // menus and submenus
  std::shared_ptr<void> channel_registration;            // keeps the channel of its `handler` registered

  [[nodiscard]] bool holds_items() const { return kind == item_kind::menu || kind == item_kind::submenu; }
};

using object_ptr = std::shared_ptr<menu_object>;

// "menu error: " + text: the failures of the menu layer itself.
[[nodiscard]] error menu_error(std::string_view text);
// "unexpected menu item kind".
[[nodiscard]] error unexpected_kind();

// Whether `target` is `root` or lies anywhere below it.
[[nodiscard]] bool reaches(const menu_object& root, const menu_object& target);
// Every object with menu id `id` at or below `root`, each once.
[[nodiscard]] std::vector<object_ptr> find_by_id(const object_ptr& root, std::string_view id);

// How deep and how large a menu may be when it is handed to the platform. Menus nest only
// through their own commands, and shared submenus can make a small model a large menu.
inline constexpr std::size_t max_menu_depth = 32;
inline constexpr std::size_t max_menu_items = 10000;

// The platform's form of the children of `container` (a menu or submenu), with the limits
// above ("menu error: ..." beyond them).
[[nodiscard]] result<std::vector<platform::menu_item>> to_platform_items(const menu_object& container);

// The platform's form of a platform menu item again, as an object: submenus, standard
// items, and plain items (check items when they carry a state, icon items when they carry
// an icon). For menus the shell made itself, such as the start-up menu.
[[nodiscard]] object_ptr from_platform_item(const platform::menu_item& item);
// A menu object holding the bar's submenus, with the bar's id.
[[nodiscard]] object_ptr from_menu_bar(const korvandel::app::menu_bar& bar);

}  // namespace korvandel::commands::menu
