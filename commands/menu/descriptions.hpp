#pragma once
// Item descriptions: how pages describe the items of a menu (in `items` of append, prepend
// and insert, and in menu and submenu options). A description is tried against these
// shapes in order, and the first that fits wins (keys a shape does not know are ignored):
//
//   existing item  [rid, kind]                      the object itself, not a copy
//   standard item  {item, text?}
//   check item     {text, checked, id?, enabled?, accelerator?, handler?}
//   icon item      {text, icon, id?, enabled?, accelerator?, handler?}
//   submenu        {text, items, id?, enabled?, icon?}
//   plain item     {text, id?, enabled?, accelerator?, handler?}
//
// A value that fits none fails with
// "data did not match any variant of untagged enum MenuItemPayloadKind".
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/resource_table.hpp"
#include "commands/menu/icon.hpp"
#include "commands/menu/model.hpp"
#include "commands/menu/predefined.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::menu {

struct existing_item {
  korvandel::app::resource_id rid = 0;
  item_kind kind = item_kind::menu_item;
};
struct predefined_description {
  predefined_value item;
  std::optional<std::string> text;
};
// What plain, check and icon items share.
struct item_fields {
  std::optional<std::string> id;
  std::string text;
  std::optional<bool> enabled;
  std::optional<std::string> accelerator;
  std::optional<std::uint32_t> handler;  // a channel id
};
struct check_description {
  item_fields fields;
  bool checked = false;
};
struct icon_description {
  item_fields fields;
  icon_value icon;
};
struct item_description;
struct submenu_description {
  std::optional<std::string> id;
  std::string text;
  std::optional<bool> enabled;
  std::optional<icon_value> icon;
  std::vector<item_description> items;
};
struct plain_description {
  item_fields fields;
};
struct item_description {
  std::variant<existing_item, predefined_description, check_description, icon_description, submenu_description,
               plain_description>
      shape;
};

[[nodiscard]] result<item_description> parse_description(const nlohmann::json& value);
// An array of descriptions.
[[nodiscard]] result<std::vector<item_description>> parse_descriptions(const nlohmann::json& value);

// `new`'s options: every key optional; each kind reads the keys its shape has.
struct new_options {
  std::optional<std::string> id, text, accelerator;
  std::optional<bool> enabled, checked;
  std::optional<predefined_value> item;
  std::optional<icon_value> icon;
  std::optional<std::vector<item_description>> items;
};
// Failures are argument-error details.
[[nodiscard]] result<new_options> parse_new_options(const nlohmann::json& value);

}  // namespace korvandel::commands::menu
