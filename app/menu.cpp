/*
 * Builds the default menu bar and supplies the text, shortcuts and ids of its items. default_menu
 * walks fixed lists of roles; for each role the builder draws an id, looks up the standard text
 * and accelerator, and strips the '&' marks from the text. install_default_menu gives the result
 * to the platform and then keeps it in the shared state, where startup_menu reads it. Ids depend
 * on the order of construction, so moving an item changes the ids of those after it.
 */
#include "app/menu.hpp"

#include <utility>
#include <vector>

#include "app/app_state.hpp"
#include "app/config.hpp"
#include "support/ascii.hpp"

namespace korvandel::app {
namespace {

using platform::accelerator;
using platform::menu_item;
using platform::menu_role;

// Command is always set, with Shift and Option as the caller asks. F11 needs no modifier and is
// therefore built without this helper.
accelerator with_command(std::string key, bool shift = false, bool option = false) {
  return accelerator{true, shift, option, false, std::move(key)};
}

// Builds the default bar in order, so that ids are drawn in the order items appear.
class default_builder {
 public:
  // next_id is held by reference, so the source must outlive the builder.
  default_builder(std::string app_name, const menu_id_source& next_id)
      : app_name_(std::move(app_name)), next_id_(next_id) {}

  menu_item submenu(std::string title, std::optional<std::string_view> fixed_id = {}) {
    menu_item sub;
    // A fixed id does not call next_id_, so the Window and Help menus use up no number.
    sub.id = fixed_id ? std::string(*fixed_id) : next_id_();
    sub.text = menu_text(title);
    sub.role = menu_role::submenu;
    return sub;
  }

  void add(menu_item& sub, menu_role role) {
    menu_item item;
    // Separators draw an id as well; their text is empty and they have no accelerator.
    item.id = next_id_();
    item.role = role;
    item.text = menu_text(standard_text(role, app_name_));
    item.accel = standard_accelerator(role);
    sub.children.push_back(std::move(item));
  }

 private:
  std::string app_name_;
  const menu_id_source& next_id_;
};

}  // namespace

// fetch_add returns the value before the increment, so the first id is "1", and two threads cannot
// draw the same number until the counter wraps.
std::string next_menu_id(const app_handle& app) { return std::to_string(app.state()->next_menu_id.fetch_add(1)); }

// Drops single '&' marks and turns a doubled one into a literal '&': "C&lose Window" becomes
// "Close Window" and "A && B" becomes "A & B". A lone '&' at the end is dropped.
std::string menu_text(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] != '&') {
      out.push_back(stored[i]);
    } else if (i + 1 < stored.size() && stored[i + 1] == '&') {
      out.push_back('&');
      // Steps over the second '&' of the pair, which would otherwise be read as the start of a new
      // mark.
      ++i;
    }
  }
  return out;
}

std::string standard_text(menu_role role, std::string_view app_name) {
  auto with_name = [app_name](std::string_view verb) {
    // With an empty application name, trimming removes the trailing space and "About " becomes
    // "About".
    return std::string(ascii::trim(std::string(verb) + std::string(app_name)));
  };
  switch (role) {
    case menu_role::about:
      return with_name("About ");
    case menu_role::hide:
      return with_name("Hide ");
    case menu_role::quit:
      return with_name("Quit ");
    case menu_role::services:
      return "Services";
    case menu_role::hide_others:
      return "Hide Others";
    case menu_role::show_all:
      return "Show All";
    case menu_role::close_window:
      return "C&lose Window";
    case menu_role::undo:
      return "Undo";
    case menu_role::redo:
      return "Redo";
    case menu_role::cut:
      return "Cu&t";
    case menu_role::copy:
      return "&Copy";
    case menu_role::paste:
      return "&Paste";
    case menu_role::select_all:
      return "Select &All";
    case menu_role::toggle_fullscreen:
      return "Toggle Full Screen";
    case menu_role::minimize:
      return "&Minimize";
    case menu_role::zoom:
      return "Zoom";
    case menu_role::bring_all_to_front:
      return "Bring All to Front";
    // Listed one by one instead of under a default, so that a compiler can warn when a new role
    // has no text.
    case menu_role::none:
    case menu_role::separator:
    case menu_role::submenu:
      break;
  }
  return "";
}

// Two keys serve two roles each: "h" hides the application and, with Option, the others; "z"
// undoes and, with Shift, redoes.
std::optional<accelerator> standard_accelerator(menu_role role) {
  switch (role) {
    case menu_role::hide:
      return with_command("h");
    case menu_role::hide_others:
      return with_command("h", false, true);
    case menu_role::quit:
      return with_command("q");
    case menu_role::close_window:
      return with_command("w");
    case menu_role::undo:
      return with_command("z");
    case menu_role::redo:
      return with_command("z", true);
    case menu_role::cut:
      return with_command("x");
    case menu_role::copy:
      return with_command("c");
    case menu_role::paste:
      return with_command("v");
    case menu_role::select_all:
      return with_command("a");
    case menu_role::minimize:
      return with_command("m");
    case menu_role::toggle_fullscreen:
      // Not Command+Control+F: on this platform that is Control+F, the find key of pages.
      return accelerator{false, false, false, false, "f11"};
    default:
      return std::nullopt;
  }
}

// With a counter that starts at 1, the bar takes 1, the application menu 2 and its eight entries 3
// to 10. File and its item take 11 and 12, Edit and its entries 13 to 20, View and its item 21 and
// 22, and the four Window entries 23 to 26.
menu_bar default_menu(const std::string& app_name, const std::string& version, const menu_id_source& next_id) {
  menu_bar bar;
  bar.id = next_id();
  auto& menu = bar.menu;
  menu.about.name = app_name;
  menu.about.version = version;
  // The same constants are passed to submenu() below as fixed ids; the two must agree for these
  // fields to point at the Window and Help menus.
  menu.window_menu_id = std::string(window_menu_id);
  menu.help_menu_id = std::string(help_menu_id);

  default_builder b(app_name, next_id);
  menu_item application = b.submenu(app_name);
  for (auto role : {menu_role::about, menu_role::separator, menu_role::services, menu_role::separator, menu_role::hide,
                    menu_role::hide_others, menu_role::separator, menu_role::quit}) {
    b.add(application, role);
  }
  // Each submenu is moved into the bar only after its items are added, because the local object is
  // spent afterwards.
  menu.submenus.push_back(std::move(application));

  menu_item file = b.submenu("File");
  b.add(file, menu_role::close_window);
  menu.submenus.push_back(std::move(file));

  menu_item edit = b.submenu("Edit");
  for (auto role : {menu_role::undo, menu_role::redo, menu_role::separator, menu_role::cut, menu_role::copy,
                    menu_role::paste, menu_role::select_all}) {
    b.add(edit, role);
  }
  menu.submenus.push_back(std::move(edit));

  menu_item view = b.submenu("View");
  b.add(view, menu_role::toggle_fullscreen);
  menu.submenus.push_back(std::move(view));

  menu_item window = b.submenu("Window", window_menu_id);
  for (auto role : {menu_role::minimize, menu_role::zoom, menu_role::separator, menu_role::close_window}) {
    b.add(window, role);
  }
  menu.submenus.push_back(std::move(window));

  // Help is added without any items.
  menu.submenus.push_back(b.submenu("Help", help_menu_id));
  return bar;
}

menu_bar default_menu(const app_handle& app) {
  return default_menu(app.package().name, app.config().version, [&app] { return next_menu_id(app); });
}

result<void> install_default_menu(const app_handle& app) {
  menu_bar bar = default_menu(app);
  // Stored only after the platform accepts the menu, so a failure leaves startup_menu as it was.
  // The move must follow this call, which still reads bar.menu.
  if (auto installed = app.platform().set_application_menu(bar.menu); !installed) return installed;
  app.state()->startup_menu = std::move(bar);
  return {};
}

// Returns a copy, empty when no menu was installed; changing it does not alter the stored bar.
std::optional<menu_bar> startup_menu(const app_handle& app) { return app.state()->startup_menu; }

}  // namespace korvandel::app
