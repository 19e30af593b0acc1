// The light or dark appearance: the desktop's, watched on GtkSettings and reported to every
// window that follows it, and a window's own.
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {

namespace {
constexpr const char* prefer_dark = "gtk-application-prefer-dark-theme";
}

// The desktop's theme (GtkSettings): dark when it prefers dark or its theme is a dark
// variant. While windows override the preference, the desktop's own value is the one kept.
[[nodiscard]] appearance gtk_platform::current_theme() const {
  if (!settings_) return appearance::light;
  gboolean dark_preferred = FALSE;
  gchar* name = nullptr;
  g_object_get(settings_, prefer_dark, &dark_preferred, "gtk-theme-name", &name, nullptr);
  string_ptr owned_name(name);
  if (desktop_prefers_dark_) dark_preferred = *desktop_prefers_dark_;
  std::string theme = name ? name : "";
  bool dark = dark_preferred || theme.ends_with("-dark") || theme.ends_with("-Dark") || theme.ends_with(":dark");
  return dark ? appearance::dark : appearance::light;
}

void gtk_platform::watch_theme() {
  if (settings_) return;
  settings_ = gtk_settings_get_default();
  if (!settings_) return;
  theme_ = current_theme();
  g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_setting), this);
  g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting), this);
}

result<void> gtk_platform::set_window_theme(const std::string& label, std::optional<appearance> theme) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  slot->theme = theme;
  apply_theme_preference(theme);
  return {};
}

// GTK 3 has one dark-theme preference for the whole application, and the webviews' pages
// see it too: the window whose theme was set last decides it, and once no window has a
// theme of its own the desktop's value comes back. A light theme cannot undo a desktop
// theme that is dark by name; the window still reports the theme it was given.
void gtk_platform::apply_theme_preference(std::optional<appearance> latest) {
  watch_theme();
  if (!settings_) return;
  std::optional<appearance> wanted = latest;
  for (const auto& [_, slot] : windows_) {
    if (!wanted && slot->theme) wanted = slot->theme;
  }
  if (!wanted) {
    if (!desktop_prefers_dark_) return;
    desktop_prefers_dark_.reset();
    gtk_settings_reset_property(settings_, prefer_dark);
    return;
  }
  if (!desktop_prefers_dark_) {
    gboolean desktop = FALSE;
    g_object_get(settings_, prefer_dark, &desktop, nullptr);
    desktop_prefers_dark_ = desktop;
  }
  g_object_set(settings_, prefer_dark, *wanted == appearance::dark, nullptr);
}

// Windows with a theme of their own see no change of the desktop's.
void gtk_platform::on_theme_setting(GtkSettings*, GParamSpec*, gpointer data) {
  auto* self = static_cast<gtk_platform*>(data);
  appearance now = self->current_theme();
  if (now == self->theme_) return;
  self->theme_ = now;
  std::vector<std::string> labels;
  for (const auto& [label, slot] : self->windows_) {
    if (!slot->theme) labels.push_back(label);
  }
  for (const auto& label : labels) {
    loop_event e{loop_event::kind::theme_changed, label};
    e.theme = now;
    self->emit(e);
  }
}

}  // namespace korvandel::platform::gtk
