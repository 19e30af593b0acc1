#pragma once
// Makes menu objects for a command: from item descriptions and from `new`'s options. Ids
// come from the application's menu-id counter when none is given, existing items and
// images from the calling webview's resource table, and every `handler` is registered in
// the menu channels under its item's id. Main thread.
#include <optional>
#include <string>
#include <vector>

#include "app/command_set.hpp"
#include "commands/menu/descriptions.hpp"
#include "commands/menu/menu_channels.hpp"
#include "commands/menu/model.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::menu {

class object_builder {
 public:
  object_builder(const korvandel::app::call& call, menu_channels& channels) : call_(call), channels_(channels) {}

  // The object a description names (an existing item) or makes.
  [[nodiscard]] result<object_ptr> build(const item_description& description);
  [[nodiscard]] result<std::vector<object_ptr>> build_all(const std::vector<item_description>& descriptions);
  // The object `new` makes of kind `kind` (not yet registered under a handler).
  [[nodiscard]] result<object_ptr> make(item_kind kind, const new_options& options);

 private:
  std::string id_or_next(const std::optional<std::string>& id) const;
  result<object_ptr> item(item_kind kind, const item_fields& fields);
  result<object_ptr> predefined(const predefined_value& value, const std::optional<std::string>& text);
  result<object_ptr> submenu(const std::optional<std::string>& id, const std::string& text, std::optional<bool> enabled,
                             const std::optional<icon_value>& icon, const std::vector<item_description>& items);
  result<std::optional<platform::menu_icon>> icon_of(const std::optional<icon_value>& icon) const;

  const korvandel::app::call& call_;
  menu_channels& channels_;
};

// Parses an accelerator string; failures read "menu error: invalid accelerator ...".
[[nodiscard]] result<std::optional<platform::accelerator>> accelerator_of(const std::optional<std::string>& text);

}  // namespace korvandel::commands::menu
