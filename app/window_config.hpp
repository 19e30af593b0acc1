#pragma once
// A window entry: the description of one window, as the configuration carries it and as a
// page sends it when it asks for a new window. read_window_config() is the one reader.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"

namespace korvandel::app {

struct color {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  friend bool operator==(const color&, const color&) = default;
};

// "#rgb", "#rrggbb", "#rrggbbaa" (the "#" optional), [r, g, b(, a)] or {red, green, blue, alpha}.
result<color> read_color(const nlohmann::json& value);

enum class title_bar_style { visible, transparent, overlay };
enum class window_theme { light, dark };
enum class background_throttling { disabled, suspend, throttle };

struct window_config {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  nlohmann::json prevent_overflow;  // null, bool, or {width, height}
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title = "Orbel App";
  bool fullscreen = false, focus = true, focusable = true, transparent = false, maximized = false;
  bool visible = true, decorations = true, always_on_bottom = false, always_on_top = false;
  bool visible_on_all_workspaces = false, content_protected = false, skip_taskbar = false;
  std::optional<std::string> window_classname;
  std::optional<window_theme> theme;
  title_bar_style title_bar = title_bar_style::visible;
  std::optional<std::array<double, 2>> traffic_light_position;
  bool hidden_title = false, accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier, additional_browser_args;
  bool shadow = true;
  nlohmann::json window_effects;  // null or object
  bool incognito = false;
  std::optional<std::string> parent, proxy_url;
  bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false, use_https_scheme = false;
  std::optional<bool> devtools;
  std::optional<color> background_color;
  std::optional<background_throttling> throttling;
  bool javascript_disabled = false, allow_link_preview = true, disable_input_accessory_view = false;
  std::optional<std::string> data_directory;
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  std::string scroll_bar_style = "default";
  std::optional<std::string> activity_name, created_by_activity_name, requested_by_scene_identifier;
  bool general_autofill_enabled = true;

  // x and y count only together.
  [[nodiscard]] bool has_position() const { return x.has_value() && y.has_value(); }
};

// Reads a window entry: camelCase keys and their kebab-case aliases, defaults for missing
// keys, JSON null meaning absent; an unknown key fails with "unknown field `key`, ...".
result<window_config> read_window_config(const nlohmann::json& entry);

}  // namespace korvandel::app
