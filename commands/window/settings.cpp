/*
 * Implements the commands that create a window or change one. A typical handler resolves the
 * target label, parses its argument, and then passes a small piece of work to `change`, which runs
 * it on the main thread and answers null. Parsing therefore finishes before the main thread is
 * involved, and a bad argument leaves the window untouched. Physical sizes and positions are
 * converted to logical pixels inside that work, since the window's scale has to be queried there.
 * Tables map page names to platform values, and `setting_commands` collects everything into one
 * list.
 */
#include "commands/window/settings.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/main_window.hpp"
#include "app/window_config.hpp"
#include "bridge/args/arguments.hpp"
#include "commands/image/image.hpp"
#include "commands/window/geometry.hpp"
#include "commands/window/targets.hpp"
#include "commands/window/window_set.hpp"
#include "platform/platform.hpp"
#include "support/json_text.hpp"

namespace korvandel::commands::window {
namespace {

using json = nlohmann::json;
using korvandel::app::call;
using korvandel::app::command;
using korvandel::app::command_handler;
using korvandel::app::reply;
using platform::window_flag;
namespace args = bridge::args;

reply null() { return reply(json(nullptr)); }

// Runs `work(platform, label)` on the main thread and answers null.
template <class F>
result<reply> change(const call& c, const std::string& label, F work) {
  auto& native = c.app.platform();
  // `label` and `work` are captured by reference, as are the parsed arguments inside the callers'
  // lambdas. This holds only while on_main_thread does not return before the work has run.
  auto done = on_main_thread(c, [&native, &label, &work]() -> result<void> { return work(native, label); });
  if (!done) return forward_error(done);
  return null();
}

// The window's scale factor, when a physical value needs it. Main thread.
result<double> scale_of(const platform::platform& native, const std::string& label) {
  // The query can fail, for instance if no state can be had for the label; the failure then
  // becomes the command's answer.
  auto state = native.query_window(label);
  if (!state) return forward_error(state);
  return state->scale_factor;
}

// Unwraps a size or position into logical pixels. The return type follows from the wrapper's own
// `logical` method, so one template serves both. Call it on the main thread, because it may query
// the window.
template <class Wrapped>
auto logical(const platform::platform& native, const std::string& label, const Wrapped& value)
    -> result<decltype(value.logical(1.0))> {
  // Logical values need no scale, so the window query is skipped and cannot fail for them.
  if (value.kind == unit::logical) return value.value;
  auto scale = scale_of(native, label);
  if (!scale) return forward_error(scale);
  return value.logical(*scale);
}

// "unknown variant `x`, expected one of `a`, `b`" for a name outside `names`.
template <class T, std::size_t N>
result<T> one_of(const json& v, const std::pair<std::string_view, T> (&names)[N]) {
  // Matching is exact and case-sensitive.
  if (!v.is_string()) return fail(json_text::invalid_type(v, "a string"));
  const auto text = v.get<std::string>();
  std::string expected;
  for (const auto& [name, value] : names) {
    if (name == text) return value;
    // The list of names grows as rows fail to match, so it is complete exactly when the loop ends
    // without a hit. For themes, `blue` gives: unknown variant `blue`, expected one of `light`,
    // `dark`.
    expected += (expected.empty() ? "`" : ", `") + std::string(name) + "`";
  }
  return fail("unknown variant `" + text + "`, expected one of " + expected);
}

// ---- Title, sizes and position --------------------------------------------------------

result<reply> set_title(const call& c) {
  // The target is resolved before the argument is read, so a call with both wrong reports the
  // target. The other handlers for an existing window keep this order.
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto title = args::required<std::string>(c, "value", args::to_string);
  if (!title) return forward_error(title);
  return change(c, *label,
                [&title](platform::platform& p, const std::string& l) { return p.set_window_title(l, *title); });
}

result<reply> set_size(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto size = args::required<wrapped_size>(c, "value", to_wrapped_size);
  if (!size) return forward_error(size);
  // The explicit return type is needed because the branches return different types: a forwarded
  // error and the platform's result.
  return change(c, *label, [&size](platform::platform& p, const std::string& l) -> result<void> {
    auto inner = logical(p, l, *size);
    if (!inner) return forward_error(inner);
    return p.set_window_inner_size(l, *inner);
  });
}

// set_min_size and set_max_size: a size, or null to lift the limit.
command_handler set_limit(bool minimum) {
  // `minimum` is captured by value, since the handler lives on after set_limit returns.
  return [minimum](const call& c) -> result<reply> {
    auto label = target_window(c);
    if (!label) return forward_error(label);
    auto size = args::optional<wrapped_size>(c, "value", to_wrapped_size);
    if (!size) return forward_error(size);
    return change(c, *label, [&size, minimum](platform::platform& p, const std::string& l) -> result<void> {
      // Stays empty when the page sent null, which is how the platform call is told to lift the
      // limit.
      std::optional<platform::size> limit;
      if (*size) {
        // The first star removes the result, the second the optional; the branch above guarantees
        // that a size is present.
        auto converted = logical(p, l, **size);
        if (!converted) return forward_error(converted);
        limit = *converted;
      }
      return minimum ? p.set_window_min_size(l, limit) : p.set_window_max_size(l, limit);
    });
  };
}

// {minWidth, minHeight, maxWidth, maxHeight}, each {"Logical": n}, {"Physical": n} or null.
struct constraints {
  // An empty member means that the page left that dimension open.
  std::optional<wrapped_length> min_width, min_height, max_width, max_height;
};

result<constraints> to_constraints(const json& v) {
  if (!v.is_object()) return fail(json_text::invalid_type(v, "size constraints"));
  constraints out;
  // Pairs each JSON key with a pointer to the member it fills, so one loop parses all four the
  // same way.
  const std::pair<const char*, std::optional<wrapped_length> constraints::*> fields[] = {
      {"minWidth", &constraints::min_width},
      {"minHeight", &constraints::min_height},
      {"maxWidth", &constraints::max_width},
      {"maxHeight", &constraints::max_height},
  };
  for (const auto& [key, member] : fields) {
    const auto it = v.find(key);
    // A missing key and an explicit null mean the same: the member stays empty.
    if (it == v.end() || it->is_null()) continue;
    auto length = to_wrapped_length(*it);
    if (!length) return forward_error(length);
    out.*member = *length;
  }
  return out;
}

// A dimension left open in a maximum: larger than any display.
constexpr double unbounded = 1e9;

// Sets the minimum and the maximum in one command. Each side is built from two independent
// lengths, so a missing one must be filled in before a full size can be passed on.
result<reply> set_size_constraints(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto limits = args::required<constraints>(c, "value", to_constraints);
  if (!limits) return forward_error(limits);
  return change(c, *label, [&limits](platform::platform& p, const std::string& l) -> result<void> {
    // The scale is read once, whatever units were sent, and shared by all the conversions below.
    auto scale = scale_of(p, l);
    if (!scale) return forward_error(scale);
    // `open` stands in for a missing length: 0 places no lower bound, and `unbounded` no practical
    // upper one.
    const auto length = [&scale](const std::optional<wrapped_length>& v, double open) {
      return v ? v->logical(*scale) : open;
    };
    std::optional<platform::size> minimum, maximum;
    // A side with neither length stays empty and lifts that limit. With only a minWidth of
    // {"Physical": 800} at scale 2, the minimum becomes 400 by 0.
    if (limits->min_width || limits->min_height)
      minimum = platform::size{length(limits->min_width, 0), length(limits->min_height, 0)};
    if (limits->max_width || limits->max_height)
      maximum = platform::size{length(limits->max_width, unbounded), length(limits->max_height, unbounded)};
    // The minimum goes first; if it fails, its error is returned and the maximum is not attempted.
    if (auto set = p.set_window_min_size(l, minimum); !set) return set;
    return p.set_window_max_size(l, maximum);
  });
}

// set_position and set_cursor_position: a wrapped position, applied in logical pixels.
command_handler place(result<void> (*apply)(platform::platform&, const std::string&, platform::position)) {
  // `apply` is a plain function pointer, so copying it into the handler leaves nothing to keep
  // alive.
  return [apply](const call& c) -> result<reply> {
    auto label = target_window(c);
    if (!label) return forward_error(label);
    auto at = args::required<wrapped_position>(c, "value", to_wrapped_position);
    if (!at) return forward_error(at);
    return change(c, *label, [&at, apply](platform::platform& p, const std::string& l) -> result<void> {
      // The conversion uses the target window's scale, for the cursor as well as for the window:
      // physical {x: 300, y: 150} at scale 1.5 becomes logical {200, 100}.
      auto point = logical(p, l, *at);
      if (!point) return forward_error(point);
      return apply(p, l, *point);
    });
  };
}

// ---- Flags and modes ---------------------------------------------------------------------

const std::pair<std::string_view, window_flag> flag_commands[] = {
    {"set_focusable", window_flag::focusable},
    {"set_enabled", window_flag::enabled},
    {"set_resizable", window_flag::resizable},
    {"set_maximizable", window_flag::maximizable},
    {"set_minimizable", window_flag::minimizable},
    {"set_closable", window_flag::closable},
    {"set_decorations", window_flag::decorations},
    {"set_shadow", window_flag::shadow},
    {"set_always_on_top", window_flag::always_on_top},
    {"set_always_on_bottom", window_flag::always_on_bottom},
    {"set_visible_on_all_workspaces", window_flag::visible_on_all_workspaces},
    {"set_content_protected", window_flag::content_protected},
    {"set_skip_taskbar", window_flag::skip_taskbar},
    {"set_cursor_grab", window_flag::cursor_grab},
    {"set_cursor_visible", window_flag::cursor_visible},
    {"set_ignore_cursor_events", window_flag::ignore_cursor_events},
};

// Makes one handler per row of flag_commands. The boolean is required, so leaving it out is an
// error and not a toggle.
command_handler set_flag(window_flag flag) {
  return [flag](const call& c) -> result<reply> {
    auto label = target_window(c);
    if (!label) return forward_error(label);
    auto on = args::required<bool>(c, "value", args::to_bool);
    if (!on) return forward_error(on);
    return change(c, *label,
                  [flag, &on](platform::platform& p, const std::string& l) { return p.set_window_flag(l, flag, *on); });
  };
}

result<reply> set_fullscreen(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto on = args::required<bool>(c, "value", args::to_bool);
  if (!on) return forward_error(on);
  // Fullscreen is a pair of window actions rather than a flag, so the boolean chooses which one to
  // send.
  const auto action = *on ? platform::window_action::enter_fullscreen : platform::window_action::leave_fullscreen;
  return change(c, *label,
                [action](platform::platform& p, const std::string& l) { return p.act_on_window(l, action); });
}

// ---- Looks ---------------------------------------------------------------------------------

const std::pair<std::string_view, platform::appearance> theme_names[] = {
    {"light", platform::appearance::light},
    {"dark", platform::appearance::dark},
};

// A named function, so that it can be passed to args::optional as the reader.
result<platform::appearance> to_theme(const json& v) { return one_of(v, theme_names); }

// null follows the system again.
result<reply> set_theme(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  // An empty optional is a valid value here and is passed on as it is; only a failed read stops
  // the command.
  auto theme = args::optional<platform::appearance>(c, "value", to_theme);
  if (!theme) return forward_error(theme);
  return change(c, *label,
                [&theme](platform::platform& p, const std::string& l) { return p.set_window_theme(l, *theme); });
}

// The page sends the colour under `color` (and no label: the caller's window); null
// restores the default background.
result<reply> set_background_color(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  // Reads `color`, where most handlers here read `value`.
  auto color = args::optional<platform::rgba>(c, "color", to_rgba);
  if (!color) return forward_error(color);
  return change(c, *label, [&color](platform::platform& p, const std::string& l) {
    return p.set_window_background_color(l, *color);
  });
}

// Tells whether the buffer holds exactly width times height pixels of four bytes each. The test
// divides instead of multiplying, so huge dimensions cannot overflow into a false match.
bool pixels_fit(const image::image& img) {
  const std::uint64_t width = img.width, height = img.height, count = img.rgba.size();
  // Zero dimensions must be rejected first, because the width is used as a divisor below. The
  // remainder test refuses a buffer that ends in the middle of a pixel.
  if (width == 0 || height == 0 || count % 4 != 0) return false;
  const std::uint64_t pixels = count / 4;
  // For a 16 by 16 icon, 1024 bytes give 256 pixels; 256 divides evenly by 16 and the quotient is
  // 16, so it fits. With 1020 bytes there are 255 pixels, the remainder is 15 and the icon is
  // refused.
  return pixels % width == 0 && pixels / width == height;
}

// An image argument (a resource id or {rgba, width, height}), or null for the default icon.
result<reply> set_icon(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto shape = args::optional<image::argument>(c, "value", image::parse_argument);
  if (!shape) return forward_error(shape);
  // Left empty for null, which asks for the default icon.
  std::optional<platform::rgba_image> icon;
  if (*shape) {
    // The argument may be a resource id, so it is resolved against the calling webview's table; an
    // id that does not resolve ends the command here.
    auto img = image::to_image(**shape, image::webview_table(c));
    if (!img) return forward_error(img);
    // The dimensions come from the page separately from the pixels, so they are compared before
    // the platform is given a buffer to read by those dimensions.
    if (!pixels_fit(**img)) return fail("the icon's size does not match its pixels");
    icon = platform::rgba_image{(*img)->width, (*img)->height, (*img)->rgba};
  }
  return change(c, *label, [&icon](platform::platform& p, const std::string& l) { return p.set_window_icon(l, icon); });
}

// ---- Attention, dragging and the cursor -----------------------------------------------------

const std::pair<std::string_view, platform::attention> attention_names[] = {
    {"Critical", platform::attention::critical},
    {"Informational", platform::attention::informational},
};

// 1 or 2 as the page's enumeration numbers them, the name, or {type: name}.
result<platform::attention> to_attention(const json& v) {
  // Only JSON integers take this branch. A 1.0 is a floating-point value and falls through to the
  // type error at the end.
  if (v.is_number_integer()) {
    if (v == 1) return platform::attention::critical;
    if (v == 2) return platform::attention::informational;
    return fail("invalid value: " + json_text::describe(v) + ", expected 1 or 2");
  }
  if (v.is_object()) {
    const auto type = v.find("type");
    if (type == v.end()) return fail("missing field `type`");
    // one_of checks the type itself, so {"type": 1} is refused even though a bare 1 is accepted.
    return one_of(*type, attention_names);
  }
  if (v.is_string()) return one_of(v, attention_names);
  return fail(json_text::invalid_type(v, "a user attention type"));
}

// null withdraws the request.
result<reply> request_user_attention(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  // The empty optional for null is passed through to the platform, which receives it as the
  // withdrawal.
  auto kind = args::optional<platform::attention>(c, "value", to_attention);
  if (!kind) return forward_error(kind);
  return change(c, *label,
                [&kind](platform::platform& p, const std::string& l) { return p.request_user_attention(l, *kind); });
}

// These names are what the page must send, capitals included; to_edge accepts no other spelling.
const std::pair<std::string_view, platform::resize_edge> edge_names[] = {
    {"East", platform::resize_edge::east},
    {"North", platform::resize_edge::north},
    {"NorthEast", platform::resize_edge::north_east},
    {"NorthWest", platform::resize_edge::north_west},
    {"South", platform::resize_edge::south},
    {"SouthEast", platform::resize_edge::south_east},
    {"SouthWest", platform::resize_edge::south_west},
    {"West", platform::resize_edge::west},
};

result<platform::resize_edge> to_edge(const json& v) { return one_of(v, edge_names); }

result<reply> start_resize_dragging(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  // The edge is required, as there is no default edge to drag from.
  auto edge = args::required<platform::resize_edge>(c, "value", to_edge);
  if (!edge) return forward_error(edge);
  return change(c, *label,
                [&edge](platform::platform& p, const std::string& l) { return p.start_resize_dragging(l, *edge); });
}

// The page's cursor names and the CSS cursors they show.
const std::pair<std::string_view, std::string_view> cursor_names[] = {
    {"default", "default"},
    {"crosshair", "crosshair"},
    {"hand", "pointer"},
    {"arrow", "default"},
    {"move", "move"},
    {"text", "text"},
    {"wait", "wait"},
    {"help", "help"},
    {"progress", "progress"},
    {"notAllowed", "not-allowed"},
    {"contextMenu", "context-menu"},
    {"cell", "cell"},
    {"verticalText", "vertical-text"},
    {"alias", "alias"},
    {"copy", "copy"},
    {"noDrop", "no-drop"},
    {"grab", "grab"},
    {"grabbing", "grabbing"},
    {"allScroll", "all-scroll"},
    {"zoomIn", "zoom-in"},
    {"zoomOut", "zoom-out"},
    {"eResize", "e-resize"},
    {"nResize", "n-resize"},
    {"neResize", "ne-resize"},
    {"nwResize", "nw-resize"},
    {"sResize", "s-resize"},
    {"seResize", "se-resize"},
    {"swResize", "sw-resize"},
    {"wResize", "w-resize"},
    {"ewResize", "ew-resize"},
    {"nsResize", "ns-resize"},
    {"neswResize", "nesw-resize"},
    {"nwseResize", "nwse-resize"},
    {"colResize", "col-resize"},
    {"rowResize", "row-resize"},
};

// Returns the CSS name from the right-hand column, so `hand` gives `pointer`. The view points at a
// string literal in the table and stays valid after the parsed JSON is gone.
result<std::string_view> to_cursor(const json& v) { return one_of(v, cursor_names); }

result<reply> set_cursor_icon(const call& c) {
  auto label = target_window(c);
  if (!label) return forward_error(label);
  auto cursor = args::required<std::string_view>(c, "value", to_cursor);
  if (!cursor) return forward_error(cursor);
  return change(c, *label, [&cursor](platform::platform& p, const std::string& l) {
    return p.set_cursor_icon(l, std::string(*cursor));
  });
}

// ---- What this platform has no counterpart for -------------------------------------------

const std::pair<std::string_view, std::string_view> unavailable_commands[] = {
    {"set_effects", "setting window effects"},
    {"set_simple_fullscreen", "simple fullscreen mode"},
    {"set_title_bar_style", "setting the title bar style"},
    {"set_badge_label", "a badge label"},
    {"set_overlay_icon", "an overlay icon"},
    {"set_progress_bar", "a progress bar"},
};

// `what` is kept as a view, so it must refer to text that outlives the handler, as the literals in
// unavailable_commands do.
command_handler unavailable(std::string_view what) {
  return [what](const call& c) -> result<reply> {
    // The target is still checked, so a call naming a bad window gets that error and not the
    // refusal.
    auto label = target_window(c);
    if (!label) return forward_error(label);
    return fail(std::string(what) + " is not available on this platform");
  };
}

}  // namespace

// Creates a window from the page's `options`. The label comes from the parsed entry and not from
// target_window, because the window does not exist yet. The `webview` set registers this same
// handler for its create_webview_window command, so a change here affects both.
result<reply> create_from_options(const call& c) {
  auto entry = args::required<korvandel::app::window_config>(c, "options", korvandel::app::read_window_config);
  if (!entry) return forward_error(entry);
  // A label already in use is refused here, before any work is sent to the main thread.
  if (c.app.windows().has_window(entry->label))
    return fail("a window with label `" + entry->label + "` already exists");
  const korvandel::app::app_handle app = c.app;
  // The preparers held in the application's state are passed on to create_window together with the
  // entry.
  const auto& preparers = app.state()->webview_preparers;
  auto made =
      on_main_thread(c, [&app, &entry, &preparers] { return korvandel::app::create_window(app, *entry, preparers); });
  // Only success or failure matters here; the page gets null and addresses the new window by the
  // label it chose.
  if (!made) return forward_error(made);
  return null();
}

// Builds the list afresh on each call and hands it over by value. A handler becomes reachable only
// by being added here, directly or through one of the two tables.
std::vector<command> setting_commands() {
  std::vector<command> list;
  const auto add = [&list](std::string_view name, command_handler handler) {
    // Every command in this list is asynchronous, which is why the handlers go through
    // on_main_thread to touch a window.
    list.push_back({std::string(name), korvandel::app::execution::asynchronous, std::move(handler)});
  };
  add("create", create_from_options);
  add("set_title", set_title);
  add("set_size", set_size);
  add("set_min_size", set_limit(true));
  add("set_max_size", set_limit(false));
  add("set_size_constraints", set_size_constraints);
  // The lambda captures nothing, so it converts to the function pointer that `place` takes.
  add("set_position", place([](platform::platform& p, const std::string& l, platform::position at) {
        return p.set_window_position(l, at);
      }));
  add("set_cursor_position", place([](platform::platform& p, const std::string& l, platform::position at) {
        return p.set_cursor_position(l, at);
      }));
  // Each row yields its own handler with the flag copied in, so adding a flag command means adding
  // a row only.
  for (const auto& [name, flag] : flag_commands) add(name, set_flag(flag));
  add("set_fullscreen", set_fullscreen);
  add("set_theme", set_theme);
  add("set_background_color", set_background_color);
  add("set_icon", set_icon);
  add("request_user_attention", request_user_attention);
  add("start_resize_dragging", start_resize_dragging);
  add("set_cursor_icon", set_cursor_icon);
  // Registered so that the page is told the feature is unavailable here, and by which description.
  for (const auto& [name, what] : unavailable_commands) add(name, unavailable(what));
  return list;
}

}  // namespace korvandel::commands::window
