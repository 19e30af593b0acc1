/*
 * Reads a JSON window entry into a window_config through a table that pairs key names with small
 * reader functions. read_window_config() builds the table, indexes it by name and alias, then
 * walks the entry and hands each non-null value to the reader found for its key. Plain members get
 * their reader from field(), which picks the type check from the member's C++ type; values with a
 * shape of their own or a fixed set of words have a lambda in the table. Readers write straight
 * into the record being built, and the first failure ends the reading, so a caller gets a finished
 * record or an error.
 */
#include "app/window_config.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "support/ascii.hpp"

namespace korvandel::app {
namespace {

using json = nlohmann::json;

unexpected<error> invalid_type(std::string_view key, std::string_view expected) {
  return fail("invalid type for `" + std::string(key) + "`, expected " + std::string(expected));
}

// Gives 0 to 15, or -1 for a character that is no hex digit; a caller has to rule out -1 before
// doing arithmetic with the result.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

result<color> color_from_text(std::string_view text) {
  // Only one "#" is dropped, so "##fff" is left with four characters and fails the length check.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) {
    return fail("Invalid hex color length, must be either 3, 6 or 8, for example: #fff, #ffffff, or #ffffffff");
  }
  // Alpha starts opaque because the 3 and 6 digit forms never write the fourth byte.
  std::array<std::uint8_t, 4> bytes{0, 0, 0, 255};
  // Checking the digits up front keeps hex_digit()'s -1 out of the conversions below, where the
  // cast would turn it into a plausible byte.
  for (char c : text) {
    if (hex_digit(c) < 0) return fail("invalid hex color digit `" + std::string(1, c) + "`");
  }
  if (text.size() == 3) {
    // Times 17 repeats the digit, as the short form means: "8" gives 136, which is 0x88, and "f"
    // gives 255.
    for (std::size_t i = 0; i < 3; ++i) bytes[i] = static_cast<std::uint8_t>(hex_digit(text[i]) * 17);
  } else {
    // Six digits fill three bytes and eight fill four, so only the long form replaces alpha:
    // "#ff800040" becomes 255, 128, 0, 64.
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
      bytes[i] = static_cast<std::uint8_t>(hex_digit(text[2 * i]) * 16 + hex_digit(text[2 * i + 1]));
    }
  }
  return color{bytes[0], bytes[1], bytes[2], bytes[3]};
}

// Takes whole numbers only: 255 passes, while 255.0 is a floating-point value in JSON terms and is
// refused. The dataStoreIdentifier reader uses it too, as a plain byte check.
result<std::uint8_t> color_channel(const json& value) {
  if (!value.is_number_unsigned() && !value.is_number_integer())
    return fail("a color channel must be a number 0 to 255");
  // An unsigned value of 2^63 or more turns negative in this conversion, so the lower bound
  // refuses it.
  auto n = value.get<std::int64_t>();
  if (n < 0 || n > 255) return fail("a color channel must be a number 0 to 255");
  return static_cast<std::uint8_t>(n);
}

// One key of the entry: reads `value` (never null) into the record.
using setter = std::function<result<void>(const json& value, window_config& out)>;

// Makes the reader for one plain member; T is deduced from the member pointer and selects the
// branch at compile time. Since null never reaches a reader, an optional member stays empty
// exactly when its key is missing or null.
template <class T>
setter field(T window_config::*member, std::string_view key) {
  // The key is captured as a view, so its text must outlive the setter; the table passes string
  // literals, which do.
  return [member, key](const json& value, window_config& out) -> result<void> {
    if constexpr (std::is_same_v<T, bool>) {
      if (!value.is_boolean()) return invalid_type(key, "a boolean");
      out.*member = value.get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
      // Integers count as numbers here, so both 800 and 800.5 are accepted for a double.
      if (!value.is_number()) return invalid_type(key, "a number");
      out.*member = value.get<double>();
    } else if constexpr (std::is_same_v<T, std::string>) {
      if (!value.is_string()) return invalid_type(key, "a string");
      out.*member = value.get<std::string>();
    } else if constexpr (std::is_same_v<T, std::optional<double>>) {
      if (!value.is_number()) return invalid_type(key, "a number");
      out.*member = value.get<double>();
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      if (!value.is_string()) return invalid_type(key, "a string");
      out.*member = value.get<std::string>();
    } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
      if (!value.is_boolean()) return invalid_type(key, "a boolean");
      out.*member = value.get<bool>();
    } else {
      // The condition depends on T, so it fails only when field() is instantiated with a member
      // type that has no branch above. A new member type needs its own branch or a lambda in the
      // table.
      static_assert(sizeof(T) == 0, "no reader for this field type");
    }
    return {};
  };
}

// One row of the table; an empty alias means the key has a single spelling. Both names are views
// and rely on text that outlives the row.
struct key_entry {
  std::string_view name;
  std::string_view alias;
  setter read;
};

// Builds the table that decides which keys an entry may hold: a key without a row is refused as
// unknown. The name passed to field() is used in error messages, so a mistake under "min-width" is
// reported as `minWidth`.
std::vector<key_entry> make_keys() {
  using w = window_config;
  std::vector<key_entry> keys{
      {"label", "", field(&w::label, "label")},
      {"create", "", field(&w::create, "create")},
      {"url", "", field(&w::url, "url")},
      {"userAgent", "user-agent", field(&w::user_agent, "userAgent")},
      {"dragDropEnabled", "drag-drop-enabled", field(&w::drag_drop_enabled, "dragDropEnabled")},
      {"center", "", field(&w::center, "center")},
      {"x", "", field(&w::x, "x")},
      {"y", "", field(&w::y, "y")},
      {"width", "", field(&w::width, "width")},
      {"height", "", field(&w::height, "height")},
      {"minWidth", "min-width", field(&w::min_width, "minWidth")},
      {"minHeight", "min-height", field(&w::min_height, "minHeight")},
      {"maxWidth", "max-width", field(&w::max_width, "maxWidth")},
      {"maxHeight", "max-height", field(&w::max_height, "maxHeight")},
      {"preventOverflow", "prevent-overflow",
       [](const json& v, w& out) -> result<void> {
         // With both names present, a size of 2 rules out further keys. The contains() tests must
         // come first, because indexing a const JSON object with a missing key is undefined.
         bool margins = v.is_object() && v.contains("width") && v.contains("height") && v["width"].is_number() &&
                        v["height"].is_number() && v.size() == 2;
         if (!v.is_boolean() && !margins) return invalid_type("preventOverflow", "a boolean or {width, height}");
         out.prevent_overflow = v;
         return {};
       }},
      {"resizable", "", field(&w::resizable, "resizable")},
      {"maximizable", "", field(&w::maximizable, "maximizable")},
      {"minimizable", "", field(&w::minimizable, "minimizable")},
      {"closable", "", field(&w::closable, "closable")},
      {"title", "", field(&w::title, "title")},
      {"fullscreen", "", field(&w::fullscreen, "fullscreen")},
      {"focus", "", field(&w::focus, "focus")},
      {"focusable", "", field(&w::focusable, "focusable")},
      {"transparent", "", field(&w::transparent, "transparent")},
      {"maximized", "", field(&w::maximized, "maximized")},
      {"visible", "", field(&w::visible, "visible")},
      {"decorations", "", field(&w::decorations, "decorations")},
      {"alwaysOnBottom", "always-on-bottom", field(&w::always_on_bottom, "alwaysOnBottom")},
      {"alwaysOnTop", "always-on-top", field(&w::always_on_top, "alwaysOnTop")},
      {"visibleOnAllWorkspaces", "visible-on-all-workspaces",
       field(&w::visible_on_all_workspaces, "visibleOnAllWorkspaces")},
      {"contentProtected", "content-protected", field(&w::content_protected, "contentProtected")},
      {"skipTaskbar", "skip-taskbar", field(&w::skip_taskbar, "skipTaskbar")},
      {"windowClassname", "", field(&w::window_classname, "windowClassname")},
      {"theme", "",
       [](const json& v, w& out) -> result<void> {
         // A value that is not text compares unequal to both words and so ends in the error
         // branch. Case matters: "dark" is refused.
         if (v == "Light") {
           out.theme = window_theme::light;
         } else if (v == "Dark") {
           out.theme = window_theme::dark;
         } else {
           return invalid_type("theme", "\"Light\" or \"Dark\"");
         }
         return {};
       }},
      {"titleBarStyle", "title-bar-style",
       [](const json& v, w& out) -> result<void> {
         if (!v.is_string()) return invalid_type("titleBarStyle", "a string");
         const std::string text = ascii::lower(v.get<std::string>());
         // Letter case is ignored, so "Overlay" works, and text that matches neither word selects
         // visible instead of failing.
         out.title_bar = text == "overlay"       ? title_bar_style::overlay
                         : text == "transparent" ? title_bar_style::transparent
                                                 : title_bar_style::visible;
         return {};
       }},
      {"trafficLightPosition", "traffic-light-position",
       [](const json& v, w& out) -> result<void> {
         // Presence is tested before the const indexing, as for preventOverflow, but further keys
         // beside x and y are tolerated.
         if (!v.is_object() || !v.contains("x") || !v.contains("y") || !v["x"].is_number() || !v["y"].is_number()) {
           return invalid_type("trafficLightPosition", "{x, y}");
         }
         out.traffic_light_position = std::array<double, 2>{v["x"].get<double>(), v["y"].get<double>()};
         return {};
       }},
      {"hiddenTitle", "hidden-title", field(&w::hidden_title, "hiddenTitle")},
      {"acceptFirstMouse", "accept-first-mouse", field(&w::accept_first_mouse, "acceptFirstMouse")},
      {"tabbingIdentifier", "tabbing-identifier", field(&w::tabbing_identifier, "tabbingIdentifier")},
      {"additionalBrowserArgs", "additional-browser-args", field(&w::additional_browser_args, "additionalBrowserArgs")},
      {"shadow", "", field(&w::shadow, "shadow")},
      {"windowEffects", "window-effects",
       [](const json& v, w& out) -> result<void> {
         // Only the outer type is checked; the object is kept as JSON, so whoever uses it has to
         // check its contents.
         if (!v.is_object()) return invalid_type("windowEffects", "an object");
         out.window_effects = v;
         return {};
       }},
      {"incognito", "", field(&w::incognito, "incognito")},
      {"parent", "", field(&w::parent, "parent")},
      {"proxyUrl", "proxy-url", field(&w::proxy_url, "proxyUrl")},
      {"zoomHotkeysEnabled", "zoom-hotkeys-enabled", field(&w::zoom_hotkeys_enabled, "zoomHotkeysEnabled")},
      {"browserExtensionsEnabled", "browser-extensions-enabled",
       field(&w::browser_extensions_enabled, "browserExtensionsEnabled")},
      {"useHttpsScheme", "use-https-scheme", field(&w::use_https_scheme, "useHttpsScheme")},
      {"devtools", "", field(&w::devtools, "devtools")},
      {"backgroundColor", "background-color",
       [](const json& v, w& out) -> result<void> {
         auto c = read_color(v);
         // The color error is passed on unchanged, so unlike the other readers' errors it does not
         // name the key.
         if (!c) return unexpected(c.error());
         out.background_color = *c;
         return {};
       }},
      {"backgroundThrottling", "background-throttling",
       [](const json& v, w& out) -> result<void> {
         if (v == "disabled") {
           out.throttling = background_throttling::disabled;
         } else if (v == "suspend") {
           out.throttling = background_throttling::suspend;
         } else if (v == "throttle") {
           out.throttling = background_throttling::throttle;
         } else {
           return invalid_type("backgroundThrottling", "\"disabled\", \"suspend\" or \"throttle\"");
         }
         return {};
       }},
      {"javascriptDisabled", "javascript-disabled", field(&w::javascript_disabled, "javascriptDisabled")},
      {"allowLinkPreview", "allow-link-preview", field(&w::allow_link_preview, "allowLinkPreview")},
      {"disableInputAccessoryView", "disable-input-accessory-view",
       field(&w::disable_input_accessory_view, "disableInputAccessoryView")},
      {"dataDirectory", "data-directory", field(&w::data_directory, "dataDirectory")},
      {"dataStoreIdentifier", "data-store-identifier",
       [](const json& v, w& out) -> result<void> {
         if (!v.is_array() || v.size() != 16) return invalid_type("dataStoreIdentifier", "an array of 16 bytes");
         std::array<std::uint8_t, 16> id{};
         for (std::size_t i = 0; i < 16; ++i) {
           auto b = color_channel(v[i]);
           // color_channel()'s own message speaks of colors, so it is replaced by one that fits
           // this key.
           if (!b) return invalid_type("dataStoreIdentifier", "an array of 16 bytes");
           id[i] = *b;
         }
         out.data_store_identifier = id;
         return {};
       }},
      {"scrollBarStyle", "scroll-bar-style",
       [](const json& v, w& out) -> result<void> {
         if (v != "default" && v != "fluentOverlay") {
           return invalid_type("scrollBarStyle", "\"default\" or \"fluentOverlay\"");
         }
         // The value equals one of the two words by now, so it is certainly text and get() cannot
         // throw.
         out.scroll_bar_style = v.get<std::string>();
         return {};
       }},
      {"activityName", "activity-name", field(&w::activity_name, "activityName")},
      {"createdByActivityName", "created-by-activity-name",
       field(&w::created_by_activity_name, "createdByActivityName")},
      {"requestedBySceneIdentifier", "requested-by-scene-identifier",
       field(&w::requested_by_scene_identifier, "requestedBySceneIdentifier")},
      {"generalAutofillEnabled", "general-autofill-enabled",
       field(&w::general_autofill_enabled, "generalAutofillEnabled")},
  };
  return keys;
}

// Key (or alias) -> reader, built once per call; a window entry is read rarely.
std::unordered_map<std::string_view, const setter*> index_keys(const std::vector<key_entry>& keys) {
  std::unordered_map<std::string_view, const setter*> index;
  for (const auto& k : keys) {
    // The index points into the vector, which must therefore outlive it and must not grow or move
    // its elements.
    index.emplace(k.name, &k.read);
    if (!k.alias.empty()) index.emplace(k.alias, &k.read);
  }
  // An extra snake_case spelling for this one key. at() throws if the camelCase row is ever
  // renamed, so the two have to change together.
  index.emplace("disable_input_accessory_view", index.at("disableInputAccessoryView"));
  return index;
}

}  // namespace

// The array form may leave out alpha, which is then 255, whereas the object form must name all
// four channels: [255, 128, 0] is accepted, but the same color as an object without alpha fails.
result<color> read_color(const nlohmann::json& value) {
  if (value.is_string()) return color_from_text(value.get<std::string>());
  if (value.is_array()) {
    if (value.size() != 3 && value.size() != 4) return fail("a color array holds 3 or 4 numbers");
    std::array<std::uint8_t, 4> c{0, 0, 0, 255};
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto channel = color_channel(value[i]);
      if (!channel) return unexpected(channel.error());
      c[i] = *channel;
    }
    return color{c[0], c[1], c[2], c[3]};
  }
  if (value.is_object()) {
    std::array<std::uint8_t, 4> c{};
    const char* names[] = {"red", "green", "blue", "alpha"};
    for (std::size_t i = 0; i < 4; ++i) {
      if (!value.contains(names[i])) return fail(std::string("missing field `") + names[i] + "`");
      auto channel = color_channel(value[names[i]]);
      if (!channel) return unexpected(channel.error());
      c[i] = *channel;
    }
    // The four required names are known to be present here, so this pass only looks for extra
    // ones.
    for (const auto& [key, _] : value.items()) {
      if (key != "red" && key != "green" && key != "blue" && key != "alpha") {
        return fail("unknown field `" + key + "`, expected one of `red`, `green`, `blue`, `alpha`");
      }
    }
    return color{c[0], c[1], c[2], c[3]};
  }
  return fail("invalid type: expected a color as text, an array or an object");
}

result<window_config> read_window_config(const nlohmann::json& entry) {
  if (!entry.is_object()) return fail("invalid type: expected a window entry (an object)");
  // The table needs a named local that lives until the end of the function, since the index holds
  // pointers to its readers.
  const auto keys = make_keys();
  const auto index = index_keys(keys);
  window_config out;
  // The JSON object iterates in sorted key order, and "-" sorts before capital letters. If an
  // entry holds both "user-agent" and "userAgent", the camelCase value is read last and wins,
  // unless it is null.
  for (const auto& [key, value] : entry.items()) {
    auto found = index.find(key);
    // This comes before the null test, so an unknown key fails even when its value is null.
    if (found == index.end()) return fail("unknown field `" + key + "`");
    if (value.is_null()) continue;  // null means absent: the default stays
    auto read = (*found->second)(value, out);
    if (!read) return unexpected(read.error());
  }
  return out;
}

}  // namespace korvandel::app
