// Menu models and their actions, accelerator names and item icons.
#include "platform/gtk/menu_model.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

#include "platform/gtk/images.hpp"

namespace korvandel::platform::gtk {
namespace {

// Key names as the shell writes them (lower case) and as GDK names the key.
const std::map<std::string_view, std::string_view>& named_keys() {
  static const std::map<std::string_view, std::string_view> keys = {
      {"enter", "Return"},
      {"return", "Return"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"space", "space"},
      {"tab", "Tab"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
      {"plus", "plus"},
      {"minus", "minus"},
      {"equal", "equal"},
      {"comma", "comma"},
      {"period", "period"},
      {"slash", "slash"},
      {"backslash", "backslash"},
      {"semicolon", "semicolon"},
      {"quote", "apostrophe"},
      {"backquote", "grave"},
      {"bracketleft", "bracketleft"},
      {"bracketright", "bracketright"},
      {"capslock", "Caps_Lock"},
      {"numlock", "Num_Lock"},
      {"scrolllock", "Scroll_Lock"},
      {"printscreen", "Print"},
      {"pause", "Pause"},
      {"numadd", "KP_Add"},
      {"numsub", "KP_Subtract"},
      {"nummult", "KP_Multiply"},
      {"numdiv", "KP_Divide"},
      {"numdec", "KP_Decimal"},
      {"audiovolumeup", "XF86AudioRaiseVolume"},
      {"audiovolumedown", "XF86AudioLowerVolume"},
      {"audiovolumemute", "XF86AudioMute"},
      {"mediaplay", "XF86AudioPlay"},
      {"mediaplaypause", "XF86AudioPlay"},
      {"mediapause", "XF86AudioPause"},
      {"mediastop", "XF86AudioStop"},
      {"mediatracknext", "XF86AudioNext"},
      {"mediatrackprevious", "XF86AudioPrev"},
  };
  return keys;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The GDK name of a key; a name this table does not know is passed on as given, for GTK
// to decide.
std::string gdk_key_name(const std::string& key) {
  std::string lower = key;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.size() == 1) {
    auto c = static_cast<unsigned char>(lower[0]);
    if (std::isalnum(c)) return lower;
    // Punctuation: its key's own name ("+" is "plus").
    if (std::isgraph(c)) {
      const char* name = gdk_keyval_name(gdk_unicode_to_keyval(c));
      return name ? name : lower;
    }
  }
  if (auto found = named_keys().find(lower); found != named_keys().end()) return std::string(found->second);
  std::string_view rest(lower);
  if (rest.size() > 1 && rest[0] == 'f' && all_digits(rest.substr(1))) return "F" + std::string(rest.substr(1));
  if (rest.starts_with("num") && rest.size() == 4 && all_digits(rest.substr(3))) {
    return "KP_" + std::string(rest.substr(3));
  }
  return key;
}

// The text as the menu shows it: GTK reads "_" as a mnemonic mark, the shell's texts have
// none left.
std::string label_of(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

void set_icon(GMenuItem* item, const std::optional<menu_icon>& icon) {
  if (!icon) return;
  if (auto gicon = gicon_of(*icon)) g_menu_item_set_icon(item, gicon.get());
}

}  // namespace

std::optional<std::string> accelerator_name(const accelerator& a) {
  std::string name;
  if (a.command || a.control) name += "<Control>";
  if (a.command && a.control) name += "<Super>";
  if (a.shift) name += "<Shift>";
  if (a.option) name += "<Alt>";
  name += gdk_key_name(a.key);
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(name.c_str(), &key, &modifiers);
  if (key == 0) return std::nullopt;
  return name;
}

object_ptr<GIcon> gicon_of(const menu_icon& icon) {
  if (!icon.image) {
    if (icon.name.empty()) return nullptr;
    return object_ptr<GIcon>(g_themed_icon_new(icon.name.c_str()));
  }
  auto pixbuf = pixbuf_of(*icon.image);
  if (!pixbuf) return nullptr;
  constexpr int height = 18;
  const double ratio = double(icon.image->width) / icon.image->height;
  const int width = std::clamp(static_cast<int>(std::lround(ratio * height)), 1, 16 * height);
  return object_ptr<GIcon>(G_ICON(gdk_pixbuf_scale_simple(pixbuf->get(), width, height, GDK_INTERP_BILINEAR)));
}

menu_builder::menu_builder(GActionMap* actions, std::string scope, std::string stem, gtk_platform* owner,
                           activate_callback on_activate)
    : actions_(actions), scope_(std::move(scope)), stem_(std::move(stem)), owner_(owner), on_activate_(on_activate) {}

object_ptr<GMenu> menu_builder::build(const std::vector<menu_item>& items) {
  object_ptr<GMenu> menu(g_menu_new());
  object_ptr<GMenu> section(g_menu_new());
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
      g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(section.get()));
    section.reset(g_menu_new());
  };
  for (const auto& item : items) {
    if (item.role == menu_role::separator) {
      flush();
      continue;
    }
    auto entry = item.role == menu_role::submenu ? submenu(item) : plain(item);
    g_menu_append_item(section.get(), entry.get());
  }
  flush();
  return menu;
}

// GTK draws a submenu's title with its text only: its icon and its enabled flag are put on
// the title's widget by decorate().
object_ptr<GMenuItem> menu_builder::submenu(const menu_item& sub) {
  auto children = build(sub.children);
  object_ptr<GMenuItem> entry(g_menu_item_new_submenu(label_of(sub.text).c_str(), G_MENU_MODEL(children.get())));
  set_icon(entry.get(), sub.icon);
  return entry;
}

// A check item's action holds its state; with a handler of its own connected, activating
// it does not change the state (the shell installs the menu again with the new one).
object_ptr<GMenuItem> menu_builder::plain(const menu_item& item) {
  const std::string name = next_name();
  GSimpleAction* action =
      item.checked ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(*item.checked))
                   : g_simple_action_new(name.c_str(), nullptr);
  g_simple_action_set_enabled(action, item.enabled);
  g_signal_connect_data(
      action, "activate", G_CALLBACK(on_activate_), new menu_action{item.id, item.role, item.about, owner_},
      [](gpointer data, GClosure*) { delete static_cast<menu_action*>(data); }, GConnectFlags{});
  std::string detailed = add_action(action);
  object_ptr<GMenuItem> entry(g_menu_item_new(label_of(item.text).c_str(), detailed.c_str()));
  if (item.accel) {
    added_.back().accel = accelerator_name(*item.accel);
    // Shown beside the text; the key itself acts through the application's accelerators.
    if (added_.back().accel) g_menu_item_set_attribute(entry.get(), "accel", "s", added_.back().accel->c_str());
  }
  set_icon(entry.get(), item.icon);
  return entry;
}

std::string menu_builder::add_action(GSimpleAction* action) {
  object_ptr<GSimpleAction> owned(action);
  g_action_map_add_action(actions_, G_ACTION(action));
  added_.push_back({scope_ + "." + g_action_get_name(G_ACTION(action)), std::nullopt});
  return added_.back().detailed_name;
}

std::string menu_builder::next_name() { return stem_ + std::to_string(count_++); }

// The shell's widgets follow the items in order, with a separator widget between sections.
void decorate(GtkMenuShell* shell, const std::vector<menu_item>& items) {
  std::vector<GtkWidget*> widgets;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* c = children; c; c = c->next) {
    if (!GTK_IS_SEPARATOR_MENU_ITEM(c->data)) widgets.push_back(GTK_WIDGET(c->data));
  }
  g_list_free(children);
  std::vector<const menu_item*> shown;
  for (const auto& item : items) {
    if (item.role != menu_role::separator) shown.push_back(&item);
  }
  if (widgets.size() != shown.size()) return;  // not the layout this was built for
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const menu_item& item = *shown[i];
    if (item.role != menu_role::submenu || !GTK_IS_MENU_ITEM(widgets[i])) continue;
    if (!item.enabled) gtk_widget_set_sensitive(widgets[i], FALSE);
    auto icon = item.icon ? gicon_of(*item.icon) : nullptr;
    if (icon && g_object_class_find_property(G_OBJECT_GET_CLASS(widgets[i]), "icon")) {
      g_object_set(widgets[i], "icon", icon.get(), nullptr);
    }
    if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widgets[i])))
      decorate(GTK_MENU_SHELL(sub), item.children);
  }
}

}  // namespace korvandel::platform::gtk
