// What the standard menu items do: editing commands in the active window's webview, the
// window actions, quitting, and the About dialog.
#include <sstream>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/images.hpp"
#include "platform/gtk/menu_model.hpp"

namespace korvandel::platform::gtk {
namespace {

// The standard About dialog, beside `parent` and not holding it up; closing it destroys it.
void show_about(const about_info& info, GtkWindow* parent) {
  GtkWidget* widget = gtk_about_dialog_new();
  auto* dialog = GTK_ABOUT_DIALOG(widget);
  // GTK shows the application name when no program name is set, so an empty name is better left
  // unset than passed on.
  if (!info.name.empty()) gtk_about_dialog_set_program_name(dialog, info.name.c_str());
  std::string version = info.version;
  // Version "1.2.0" with short version "45" gives "1.2.0 (45)"; with no version it gives "(45)",
  // and two equal strings show only once.
  if (info.short_version && !info.short_version->empty() && *info.short_version != info.version) {
    version += (version.empty() ? "(" : " (") + *info.short_version + ")";
  }
  if (!version.empty()) gtk_about_dialog_set_version(dialog, version.c_str());
  if (!info.authors.empty()) {
    std::vector<const char*> authors;
    for (const auto& a : info.authors) authors.push_back(a.c_str());
    // GTK reads the list up to a null pointer and copies the strings, so borrowed pointers are
    // enough here.
    authors.push_back(nullptr);
    gtk_about_dialog_set_authors(dialog, authors.data());
  }
  if (info.comments) gtk_about_dialog_set_comments(dialog, info.comments->c_str());
  if (info.copyright) gtk_about_dialog_set_copyright(dialog, info.copyright->c_str());
  if (info.license) {
    gtk_about_dialog_set_license(dialog, info.license->c_str());
    gtk_about_dialog_set_wrap_license(dialog, TRUE);
  }
  if (info.website) gtk_about_dialog_set_website(dialog, info.website->c_str());
  if (info.website_label) gtk_about_dialog_set_website_label(dialog, info.website_label->c_str());
  if (info.credits) {
    // One name a line.
    std::vector<std::string> lines;
    std::istringstream text(*info.credits);
    for (std::string line; std::getline(text, line);) {
      if (!line.empty()) lines.push_back(line);
    }
    std::vector<const char*> people;
    // The pointers are taken only once `lines` is complete: a growing vector moves its strings,
    // which can leave earlier c_str() results dangling.
    for (const auto& line : lines) people.push_back(line.c_str());
    people.push_back(nullptr);
    if (!lines.empty()) gtk_about_dialog_add_credit_section(dialog, "Credits", people.data());
  }
  if (info.icon) {
    // An icon that gives no pixbuf only leaves the logo unset; the dialog still opens.
    if (auto logo = pixbuf_of(*info.icon)) gtk_about_dialog_set_logo(dialog, logo->get());
  }
  auto* window = GTK_WINDOW(widget);
  gtk_window_set_modal(window, FALSE);
  gtk_window_set_transient_for(window, parent);
  gtk_window_set_destroy_with_parent(window, TRUE);
  // A GtkDialog does not go away by itself on a response, so the Close button needs this handler.
  g_signal_connect(widget, "response",
                   G_CALLBACK(+[](GtkDialog* d, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(d)); }), nullptr);
  gtk_window_present(window);
}

}  // namespace

// The active window is looked up once and may be absent. Roles that act on one window then do
// nothing, while About opens without a parent, and hide, quit and bring-all-to-front work
// regardless.
void gtk_platform::perform(const menu_action& item) {
  window_slot* slot = active_slot();
  auto editing = [slot](const char* command) {
    if (slot && slot->webview) webkit_web_view_execute_editing_command(slot->webview, command);
  };
  switch (item.role) {
    case menu_role::about:
      // An item's own About data takes precedence over the data kept with the menu.
      show_about(item.about ? *item.about : menu_.about, slot ? slot->window : nullptr);
      break;
    case menu_role::hide:
      // Hiding is done by minimizing each window in `windows_`.
      for (auto& [_, s] : windows_) gtk_window_iconify(s->window);
      break;
    case menu_role::quit:
      // Quitting is only requested here: no window is closed, and whoever handles the event
      // decides what follows.
      emit({loop_event::kind::terminate_requested, {}});
      break;
    case menu_role::close_window:
      // This takes the same path as the title bar's close button, so a delete-event handler can
      // still refuse.
      if (slot) gtk_window_close(slot->window);
      break;
    case menu_role::undo:
      editing(WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case menu_role::redo:
      editing(WEBKIT_EDITING_COMMAND_REDO);
      break;
    case menu_role::cut:
      editing(WEBKIT_EDITING_COMMAND_CUT);
      break;
    case menu_role::copy:
      editing(WEBKIT_EDITING_COMMAND_COPY);
      break;
    case menu_role::paste:
      editing(WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case menu_role::select_all:
      editing(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case menu_role::toggle_fullscreen:
      // The direction comes from the flag in the slot, which this code reads but does not update.
      if (slot) slot->fullscreen ? gtk_window_unfullscreen(slot->window) : gtk_window_fullscreen(slot->window);
      break;
    case menu_role::minimize:
      if (slot) gtk_window_iconify(slot->window);
      break;
    case menu_role::zoom:
      if (slot)
        gtk_window_is_maximized(slot->window) ? gtk_window_unmaximize(slot->window) : gtk_window_maximize(slot->window);
      break;
    case menu_role::bring_all_to_front:
      // Presenting also restores a minimized window, so this undoes the hide role.
      for (auto& [_, s] : windows_) gtk_window_present(s->window);
      break;
    // The system services, hiding other applications and showing all have no
    // counterpart here: the items exist and do nothing visible.
    case menu_role::services:
    case menu_role::hide_others:
    case menu_role::show_all:
    case menu_role::none:
    case menu_role::separator:
    case menu_role::submenu:
      break;
  }
}

}  // namespace korvandel::platform::gtk
