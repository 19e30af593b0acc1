// Window settings: title, sizes and place, the one-boolean settings, background and icon.
// Sizes and positions come in logical pixels, as GTK takes them.
#include <cmath>
#include <string>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/images.hpp"

namespace korvandel::platform::gtk {
namespace {

// The alpha is written with a full stop whatever the locale says.
std::string css_color(const rgba& c) {
  char alpha[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(alpha, sizeof alpha, "%.4f", c.alpha / 255.0);
  return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," + alpha +
         ")";
}

}  // namespace

result<void> gtk_platform::set_window_title(const std::string& label, const std::string& title) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  gtk_window_set_title(slot->window, title.c_str());
  return {};
}

result<void> gtk_platform::set_window_inner_size(const std::string& label, size logical) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  gtk_window_resize(slot->window, static_cast<int>(logical.width), static_cast<int>(logical.height));
  return {};
}

result<void> gtk_platform::set_window_min_size(const std::string& label, std::optional<size> logical) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  slot->min_size = logical;
  int w = logical ? static_cast<int>(logical->width) : -1, h = logical ? static_cast<int>(logical->height) : -1;
  if (slot->webview) gtk_widget_set_size_request(GTK_WIDGET(slot->webview), w, h);
  apply_size_hints(*slot);
  return {};
}

result<void> gtk_platform::set_window_max_size(const std::string& label, std::optional<size> logical) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  slot->max_size = logical;
  apply_size_hints(*slot);
  return {};
}

// The minimum and the maximum go to the window manager together: each call replaces both.
void gtk_platform::apply_size_hints(window_slot& slot) {
  GdkGeometry geometry{};
  int hints = 0;
  if (slot.min_size) {
    geometry.min_width = static_cast<int>(slot.min_size->width);
    geometry.min_height = static_cast<int>(slot.min_size->height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (slot.max_size) {
    geometry.max_width = static_cast<int>(slot.max_size->width);
    geometry.max_height = static_cast<int>(slot.max_size->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(slot.window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

// The frame's corner goes there (under a window manager; the window's own corner without).
result<void> gtk_platform::set_window_position(const std::string& label, position logical) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  gtk_window_move(slot->window, static_cast<int>(std::lround(logical.x)), static_cast<int>(std::lround(logical.y)));
  return {};
}

result<void> gtk_platform::set_window_flag(const std::string& label, window_flag flag, bool on) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  GtkWindow* w = slot->window;
  switch (flag) {
    case window_flag::resizable:
      gtk_window_set_resizable(w, on);
      apply_window_functions(*slot);
      break;
    case window_flag::maximizable:
      slot->maximizable = on;
      apply_window_functions(*slot);
      break;
    case window_flag::minimizable:
      slot->minimizable = on;
      apply_window_functions(*slot);
      break;
    case window_flag::closable:
      slot->closable = on;
      gtk_window_set_deletable(w, on);
      apply_window_functions(*slot);
      break;
    case window_flag::decorations:
      gtk_window_set_decorated(w, on);
      break;
    case window_flag::shadow:
      // The shadow around a window is the compositor's, which takes no word from the window.
      return unavailable("a window shadow setting");
    case window_flag::always_on_top:
      slot->always_on_top = on;
      gtk_window_set_keep_above(w, on);
      break;
    case window_flag::always_on_bottom:
      // Above and below exclude each other.
      if (on) slot->always_on_top = false;
      gtk_window_set_keep_below(w, on);
      break;
    case window_flag::visible_on_all_workspaces:
      if (on) {
        gtk_window_stick(w);
      } else {
        gtk_window_unstick(w);
      }
      break;
    case window_flag::content_protected:
      // X11 lets any client read any window's pixels.
      return unavailable("content protection");
    case window_flag::skip_taskbar:
      gtk_window_set_skip_taskbar_hint(w, on);
      gtk_window_set_skip_pager_hint(w, on);
      break;
    case window_flag::focusable:
      gtk_window_set_accept_focus(w, on);
      gtk_window_set_focus_on_map(w, on);
      break;
    case window_flag::enabled:
      slot->enabled = on;
      apply_enabled(*slot);
      break;
    case window_flag::cursor_grab:
      return grab_cursor(*slot, on);
    case window_flag::cursor_visible:
      slot->cursor_hidden = !on;
      apply_cursor(*slot);
      break;
    case window_flag::ignore_cursor_events: {
      // An empty input shape lets every pointer event through to what lies below.
      cairo_region_t* nothing = on ? cairo_region_create() : nullptr;
      gtk_widget_input_shape_combine_region(GTK_WIDGET(w), nothing);
      if (nothing) cairo_region_destroy(nothing);
      break;
    }
  }
  return {};
}

// The buttons the window manager offers, as the functions of the window's Motif hints:
// set on the realized GDK window, after (and over) what GTK puts there for closing. They
// are listed one by one: window managers differ in how they read "all but these".
void gtk_platform::apply_window_functions(window_slot& slot) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(slot.window));
  if (!gdk) return;  // on_realize applies them
  int functions = GDK_FUNC_MOVE;
  if (gtk_window_get_resizable(slot.window)) functions |= GDK_FUNC_RESIZE;
  if (slot.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (slot.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (slot.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk, static_cast<GdkWMFunction>(functions));
}

// A disabled window keeps its frame (it can be moved and closed) but its content takes no
// input.
void gtk_platform::apply_enabled(window_slot& slot) {
  if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(slot.window))) gtk_widget_set_sensitive(content, slot.enabled);
}

void gtk_platform::apply_background(window_slot& slot, std::optional<rgba> color) {
  if (!slot.background) {
    slot.background.reset(gtk_css_provider_new());
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(slot.window)),
                                   GTK_STYLE_PROVIDER(slot.background.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  std::string rule = color ? "window { background-color: " + css_color(*color) + "; }" : std::string();
  gtk_css_provider_load_from_data(slot.background.get(), rule.c_str(), -1, nullptr);
}

result<void> gtk_platform::set_window_background_color(const std::string& label, std::optional<rgba> color) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  apply_background(*slot, color);
  return {};
}

result<void> gtk_platform::set_window_icon(const std::string& label, const std::optional<rgba_image>& icon) {
  window_slot* slot = find_window(label);
  if (!slot) return fail("window not found");
  if (!icon) {
    gtk_window_set_icon(slot->window, nullptr);
    return {};
  }
  auto pixbuf = pixbuf_of(*icon);
  if (!pixbuf) return unexpected(pixbuf.error());
  gtk_window_set_icon(slot->window, pixbuf->get());
  return {};
}

}  // namespace korvandel::platform::gtk
