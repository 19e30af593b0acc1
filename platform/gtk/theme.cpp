// The desktop's light or dark appearance, watched on GtkSettings and reported to every window.
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {

// The theme is the desktop's (GtkSettings): dark when it prefers dark or its theme is a
// dark variant.
[[nodiscard]] appearance gtk_platform::current_theme() const {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  string_ptr owned_name(name);
  std::string theme = name ? name : "";
  bool dark = prefer_dark || theme.ends_with("-dark") || theme.ends_with("-Dark") || theme.ends_with(":dark");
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

void gtk_platform::on_theme_setting(GtkSettings*, GParamSpec*, gpointer data) {
  auto* self = static_cast<gtk_platform*>(data);
  appearance now = self->current_theme();
  if (now == self->theme_) return;
  self->theme_ = now;
  std::vector<std::string> labels;
  for (const auto& [label, _] : self->windows_) labels.push_back(label);
  for (const auto& label : labels) {
    loop_event e{loop_event::kind::theme_changed, label};
    e.theme = now;
    self->emit(e);
  }
}

}  // namespace korvandel::platform::gtk
