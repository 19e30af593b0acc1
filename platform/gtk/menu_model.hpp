#pragma once
// Menus in the form GTK draws them: a GMenu model whose items name actions, one action per
// item, kept in an action map (the application's for the menu bar, a group of its own for
// a popup). An action carries the item's enabled flag and, for a check item, its state as
// a boolean; the model carries the text, the icon and the key shown beside the text.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/handles.hpp"
#include "platform/platform.hpp"

namespace korvandel::platform::gtk {

class gtk_platform;

// What an item's action brings to its activation. The action owns it: it lives until the
// action is finalized, which GLib holds off while the action is being activated.
struct menu_action {
  std::string id;
  menu_role role = menu_role::none;
  std::optional<about_info> about;  // role about: the item's own
  gtk_platform* owner = nullptr;
};

// The GTK accelerator for `a`, e.g. "<Control><Shift>z": Command is Control, Command with
// Control is Control+Super, Option is Alt. None when GTK knows no key of that name.
[[nodiscard]] std::optional<std::string> accelerator_name(const accelerator& a);

// An icon as a menu item takes it: the image scaled to 18 pixels high (width in
// proportion), or the themed icon of that name. None for an image whose size does not
// match its pixels.
[[nodiscard]] object_ptr<GIcon> gicon_of(const menu_icon& icon);

// Builds models from items. Each action is added to `actions` under `stem` followed by a
// number, and the model refers to it as `scope` + "." + its name.
class menu_builder {
 public:
  using activate_callback = void (*)(GSimpleAction*, GVariant*, gpointer);
  menu_builder(GActionMap* actions, std::string scope, std::string stem, gtk_platform* owner,
               activate_callback on_activate);

  // The items in order; a separator starts a new section.
  object_ptr<GMenu> build(const std::vector<menu_item>& items);

  struct added_action {
    std::string detailed_name;  // "app.menu-3-0"
    std::optional<std::string> accel;
  };
  // Every action added so far.
  [[nodiscard]] const std::vector<added_action>& added() const { return added_; }

 private:
  object_ptr<GMenuItem> submenu(const menu_item& sub);
  object_ptr<GMenuItem> plain(const menu_item& item);
  // Puts `action` (a new reference, taken over) into the map; its detailed name.
  std::string add_action(GSimpleAction* action);
  std::string next_name();

  GActionMap* actions_;
  std::string scope_, stem_;
  gtk_platform* owner_;
  activate_callback on_activate_;
  std::vector<added_action> added_;
  unsigned count_ = 0;
};

// Puts on the widgets GTK made from `items`' model what the model cannot carry to them: the
// icons and enabled flags of submenu titles.
void decorate(GtkMenuShell* shell, const std::vector<menu_item>& items);

}  // namespace korvandel::platform::gtk
