/*
 * Converts between shared menu objects and the platform's menu items, and searches the objects.
 * The objects form a graph in which one item may have several parents, while the platform's form
 * is a tree of values. Searches therefore visit each object once, whereas conversion copies a
 * shared item for every place it appears and counts each copy. Conversion stops at the first error
 * and returns no partial menu.
 */
#include "commands/menu/model.hpp"

#include <array>
#include <unordered_set>
#include <utility>

#include "support/json_text.hpp"

namespace korvandel::commands::menu {
namespace {

using platform::menu_item;
using platform::menu_role;

// Read in both directions, by kind_name and to_item_kind, so each kind and each name must appear
// once. A new kind also needs adding to the list in to_item_kind's error text.
constexpr std::array<std::pair<item_kind, std::string_view>, 6> kind_names{{
    {item_kind::menu, "Menu"},
    {item_kind::menu_item, "MenuItem"},
    {item_kind::predefined, "Predefined"},
    {item_kind::submenu, "Submenu"},
    {item_kind::check, "Check"},
    {item_kind::icon, "Icon"},
}};

// Walks every object at or below `root` once (shared objects are met once), depth first.
template <class F>
void walk(const menu_object& root, F visit) {
  // Holds bare pointers, so `visit` must not change the menus while the walk runs. A false result
  // from `visit` ends the walk early.
  std::unordered_set<const menu_object*> seen;
  std::vector<const menu_object*> pending{&root};
  while (!pending.empty()) {
    const menu_object* next = pending.back();
    pending.pop_back();
    // An object with two parents is pushed twice and skipped the second time; this also ends the
    // walk if the graph ever loops.
    if (!seen.insert(next).second) continue;
    if (!visit(*next)) return;
    for (const auto& child : next->items) pending.push_back(child.get());
  }
}

class converter {
 public:
  result<std::vector<menu_item>> children(const menu_object& container, std::size_t depth) {
    // The container's own children are level 1. A submenu sitting at level 32 is refused even when
    // empty, because its children would be level 33.
    if (depth > max_menu_depth) {
      return unexpected(menu_error("menus nest at most " + std::to_string(max_menu_depth) + " levels deep"));
    }
    std::vector<menu_item> out;
    out.reserve(container.items.size());
    for (const auto& child : container.items) {
      // The count runs over the whole conversion, not per submenu. One shared submenu of 100 items
      // placed 101 times counts 101 * (1 + 100) = 10201 and is refused, though the model holds few
      // objects.
      if (++count_ > max_menu_items) {
        return unexpected(menu_error("a menu holds at most " + std::to_string(max_menu_items) + " items"));
      }
      auto item = convert(*child, depth);
      if (!item) return forward_error(item);
      out.push_back(std::move(*item));
    }
    return out;
  }

 private:
  result<menu_item> convert(const menu_object& o, std::size_t depth) {
    menu_item m;
    m.id = o.id;
    m.text = o.text;
    m.enabled = o.enabled;
    switch (o.kind) {
      case item_kind::submenu: {
        m.role = menu_role::submenu;
        m.icon = o.icon;
        // Recursion goes one level deeper and ends at the depth limit.
        auto inner = children(o, depth + 1);
        if (!inner) return forward_error(inner);
        m.children = std::move(*inner);
        break;
      }
      case item_kind::menu_item:
        m.accel = o.accelerator;
        break;
      case item_kind::check:
        m.accel = o.accelerator;
        m.checked = o.checked;
        break;
      case item_kind::icon:
        m.accel = o.accelerator;
        m.icon = o.icon;
        break;
      case item_kind::predefined:
        m.role = o.role;
        m.accel = o.accelerator;
        m.about = o.about;
        break;
      case item_kind::menu:
        // Menus are never children: the commands refuse to put one in another.
        return unexpected(unexpected_kind());
    }
    return m;
  }

  std::size_t count_ = 0;
};

}  // namespace

std::string_view kind_name(item_kind kind) {
  for (const auto& [k, name] : kind_names) {
    if (k == kind) return name;
  }
  return "";
}

result<item_kind> to_item_kind(const nlohmann::json& value) {
  if (!value.is_string()) return fail(json_text::invalid_type(value, "a string"));
  const auto& text = value.get_ref<const std::string&>();
  for (const auto& [kind, name] : kind_names) {
    if (name == text) return kind;
  }
  return fail("unknown variant `" + text +
              "`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`");
}

error menu_error(std::string_view text) { return error("menu error: " + std::string(text)); }
error unexpected_kind() { return error("unexpected menu item kind"); }

bool reaches(const menu_object& root, const menu_object& target) {
  bool found = false;
  walk(root, [&](const menu_object& o) {
    // Compares addresses, not ids, since separate objects may carry the same id.
    found = &o == &target;
    return !found;
  });
  return found;
}

std::vector<object_ptr> find_by_id(const object_ptr& root, std::string_view id) {
  std::vector<object_ptr> found;
  // The walk hands out plain references, so shared pointers are collected from the parents' lists;
  // the root has no parent here and is tested on its own.
  if (root->id == id) found.push_back(root);
  walk(*root, [&](const menu_object& o) {
    for (const auto& child : o.items) {
      if (child->id == id) found.push_back(child);
    }
    return true;
  });
  // A child held by several menus was collected once per holder.
  std::unordered_set<const menu_object*> seen;
  // Keeps the first entry for each object. Different objects with an equal id all stay.
  std::erase_if(found, [&seen](const object_ptr& o) { return !seen.insert(o.get()).second; });
  return found;
}

result<std::vector<menu_item>> to_platform_items(const menu_object& container) {
  converter convert;
  return convert.children(container, 1);
}

object_ptr from_platform_item(const menu_item& item) {
  item_kind kind = item_kind::predefined;
  if (item.role == menu_role::submenu) {
    kind = item_kind::submenu;
  } else if (item.role == menu_role::none) {
    // Having a state decides, not its value: an item whose state is present but false becomes an
    // unchecked check item. A state also wins over an icon.
    kind = item.checked ? item_kind::check : item.icon ? item_kind::icon : item_kind::menu_item;
  }
  auto o = std::make_shared<menu_object>(kind, item.id);
  o->text = item.text;
  o->enabled = item.enabled;
  o->accelerator = item.accel;
  o->checked = item.checked.value_or(false);
  o->icon = item.icon;
  // A submenu's role stays at its default, as its kind already tells; the converter sets the role
  // again on the way back.
  if (kind == item_kind::predefined) o->role = item.role;
  o->about = item.about;
  for (const auto& child : item.children) o->items.push_back(from_platform_item(child));
  return o;
}

object_ptr from_menu_bar(const korvandel::app::menu_bar& bar) {
  auto root = std::make_shared<menu_object>(item_kind::menu, bar.id);
  for (const auto& sub : bar.menu.submenus) root->items.push_back(from_platform_item(sub));
  return root;
}

}  // namespace korvandel::commands::menu
