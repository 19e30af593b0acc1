/*
 * Turns a window entry into platform descriptions and creates the window and its webview from
 * them. create_window does the work that can be refused early first: it checks the labels,
 * resolves the URL and lets the preparers extend the webview description before the platform is
 * asked for anything. A bad URL therefore fails before a window appears. The window and then the
 * webview are each created, recorded in the tables and announced to the hooks, in that order.
 */
#include "app/main_window.hpp"

#include "app/own_scheme.hpp"
#include "support/url.hpp"

namespace korvandel::app {
namespace {

platform::rgba to_rgba(const color& c) { return {c.red, c.green, c.blue, c.alpha}; }

// An absolute URL is loaded as it is; anything else is a path on the application's own
// scheme.
result<std::string> start_url(const std::string& text) {
  // Text that parses by itself is taken as absolute. Otherwise it is resolved against the root of
  // the own scheme, so "index.html" becomes own_scheme followed by "://localhost/index.html".
  if (auto absolute = url::parse(text)) return absolute->href();
  auto base = url::parse(std::string(own_scheme) + "://localhost/");
  if (!base) return fail("the application's own URL does not parse");
  auto relative = url::parse(text, &*base);
  if (!relative) return fail("invalid window url `" + text + "`: " + relative.error().message);
  return relative->href();
}

platform::title_bar_style to_platform(title_bar_style style) {
  switch (style) {
    case title_bar_style::overlay:
      return platform::title_bar_style::overlay;
    case title_bar_style::transparent:
      return platform::title_bar_style::transparent;
    case title_bar_style::visible:
      // Leaves the switch for the shared return, which also covers a value outside the
      // enumeration.
      break;
  }
  return platform::title_bar_style::visible;
}

// Tells the command sets' hooks that a window or webview now exists.
void announce(const app_handle& app, run_event::kind type, const std::string& label) {
  // dispatch_event takes a mutable handle and `app` is const, so a copy is passed; both refer to
  // the same state.
  app_handle hooks = app;
  app.commands().dispatch_event(hooks, {type, std::nullopt, label, {}});
}

}  // namespace

platform::window_description describe_window(const window_config& entry) {
  platform::window_description w;
  w.label = entry.label;
  w.title = entry.title;
  w.inner_size = {entry.width, entry.height};
  // One given bound is enough to set a minimum, and the other becomes 0: a min_width of 400 alone
  // gives 400 x 0, which leaves the height free.
  if (entry.min_width || entry.min_height)
    w.min_size = platform::size{entry.min_width.value_or(0), entry.min_height.value_or(0)};
  // Here the side not given becomes 1e9, in effect no limit: a max_width of 800 alone gives 800 x
  // 1e9. A 0 would be wrong for a maximum.
  if (entry.max_width || entry.max_height) {
    w.max_size = platform::size{entry.max_width.value_or(1e9), entry.max_height.value_or(1e9)};
  }
  // Both coordinates are dereferenced, so has_position() must be true only when x and y are both
  // set.
  if (entry.has_position()) w.initial_position = platform::position{*entry.x, *entry.y};
  w.center = entry.center;
  w.resizable = entry.resizable;
  w.minimizable = entry.minimizable;
  w.maximizable = entry.maximizable;
  w.closable = entry.closable;
  w.fullscreen = entry.fullscreen;
  w.focus = entry.focus;
  w.focusable = entry.focusable;
  w.visible = entry.visible;
  w.decorations = entry.decorations;
  w.maximized = entry.maximized;
  w.always_on_top = entry.always_on_top;
  w.always_on_bottom = entry.always_on_bottom;
  w.visible_on_all_workspaces = entry.visible_on_all_workspaces;
  w.content_protected = entry.content_protected;
  // Without a theme in the entry, w.theme keeps the description's own default.
  if (entry.theme) {
    w.theme = *entry.theme == window_theme::dark ? platform::appearance::dark : platform::appearance::light;
  }
  w.shadow = entry.shadow;
  w.transparent = entry.transparent;
  if (entry.background_color) w.background_color = to_rgba(*entry.background_color);
  w.title_bar = to_platform(entry.title_bar);
  w.hidden_title = entry.hidden_title;
  return w;
}

result<platform::webview_description> describe_webview(const window_config& entry) {
  auto url = start_url(entry.url);
  if (!url) return unexpected(url.error());
  platform::webview_description v;
  v.label = entry.label;
  v.window_label = entry.label;
  v.url = std::move(*url);
  v.user_agent = entry.user_agent;
  if (entry.background_color) v.background_color = to_rgba(*entry.background_color);
  // An incognito entry gets the ephemeral store, so its page data stays out of the persistent one.
  v.store = entry.incognito ? platform::data_store::ephemeral : platform::data_store::default_persistent;
  v.focus = entry.focus;
  v.zoom_hotkeys = entry.zoom_hotkeys_enabled;
  v.drag_drop = entry.drag_drop_enabled;
  v.link_preview = entry.allow_link_preview;
  // Registered for an absolute start URL too, not only for pages on the own scheme.
  v.schemes.push_back(own_scheme_registration());
  return v;
}

result<void> create_window(const app_handle& app, const window_config& entry,
                           const std::vector<webview_preparer>& preparers) {
  auto& tables = app.windows();
  // The window and the webview share one label, so it must be free in both tables before anything
  // is made.
  if (tables.has_window(entry.label)) return fail("a window with label `" + entry.label + "` already exists");
  if (tables.has_webview(entry.label)) return fail("a webview with label `" + entry.label + "` already exists");

  auto window = describe_window(entry);
  auto described = describe_webview(entry);
  if (!described) return unexpected(described.error());
  // A reference into `described`, so what the preparers add is part of the description handed to
  // create_webview.
  auto& webview = *described;
  // The preparers add the page scripts (the bridge's, the command sets', the global API's),
  // the schemes and the message handler.
  for (const auto& prepare : preparers) prepare(app, webview);

  // The window comes first because the webview description names it through window_label.
  if (auto made = app.platform().create_window(window); !made) return made;
  // Recorded before the announcement, so a hook that looks the label up in the table finds it.
  if (auto added = tables.add_window(entry.label); !added) return added;
  announce(app, run_event::kind::window_created, entry.label);
  if (auto made = app.platform().create_webview(webview); !made) return made;
  if (auto added = tables.add_webview(entry.label, entry.label); !added) return added;
  announce(app, run_event::kind::webview_created, entry.label);
  return {};
}

}  // namespace korvandel::app
