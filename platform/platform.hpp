#pragma once
// The one interface between the shell and the platform it runs on. The shell's own code
// sees nothing else: no toolkit, webview or desktop-service type crosses this line. The
// GTK + WebKit layer (platform/gtk/) and the recording fake (tests/fakes/) implement it.
//
// Threads: everything except post(), post_script(), post_and_wait() and is_main_thread()
// must be called on the main thread (the thread that called run()).
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::platform {

using header_list = std::vector<std::pair<std::string, std::string>>;
using bytes = std::vector<std::uint8_t>;

struct rgba {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
  friend bool operator==(const rgba&, const rgba&) = default;
};

// An image as 8-bit red, green, blue, alpha per pixel (not premultiplied), rows top to
// bottom without padding: pixels.size() == width * height * 4.
struct rgba_image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  friend bool operator==(const rgba_image&, const rgba_image&) = default;
};

struct size {
  double width = 0, height = 0;
  friend bool operator==(const size&, const size&) = default;
};

struct position {
  double x = 0, y = 0;
  friend bool operator==(const position&, const position&) = default;
};

enum class appearance { light, dark };

// ---- Event loop ---------------------------------------------------------------------

// What the loop tells the shell. Delivered on the main thread, in order. `label` names the
// window (or, for menu_activated, the item); the other members are filled for the kinds
// that say so.
struct loop_event {
  enum class kind {
    ready,                // the loop has finished launching
    close_requested,      // the user asked to close window `label`; the shell decides (destroy or hold)
    window_destroyed,     // window `label` is gone
    menu_activated,       // menu item `label` (its id) was activated
    terminate_requested,  // Quit item, SIGTERM or SIGINT: end without asking anyone
    resized,              // window `label`: new inner `size`, physical pixels
    moved,                // window `label`: new outer `position`, physical pixels
    focused,              // window `label` gained the keyboard focus
    blurred,              // window `label` lost it
    scale_changed,        // window `label`: new `scale_factor`, and the inner `size` at that scale
    theme_changed,        // window `label`: the system theme it sees is now `theme`
    drag_entered,         // files dragged over the webview of window `label`: `paths`, `position`
    drag_moved,           // the drag moved: `position`
    drag_dropped,         // the files were dropped: `paths`, `position`
    drag_left,            // the drag left without a drop
    page_loaded,          // the webview of window `label` finished loading a page, or gave up on it
    // The page events below name the webview in `label`.
    page_committed,     // webview `label` now shows a new document, from `url` (its top frame committed)
    load_failed,        // webview `label` could not load `url` in its top frame: `failure`
    web_process_ended,  // the web process behind webview `label` ended (`end_reason`); it showed `url`
    retry_requested,    // the person asked the failure page of webview `label` to try again
    network_available,  // the system reports that the network is back (or another one came up)
    reopened,           // the application was started again while it runs: bring it to the front
  };
  kind type;
  std::string label;
  korvandel::platform::size size{};          // resized, scale_changed
  korvandel::platform::position position{};  // moved; drags: in the webview, physical pixels
  double scale_factor = 1;
  appearance theme = appearance::light;
  std::vector<std::string> paths{};  // drag_entered, drag_dropped: local file paths
  std::string url{};                 // page_committed, load_failed, web_process_ended
  struct load_failure {
    // network: the server could not be reached (refused, name not found, timed out, the
    // connection broke); certificate: the server's certificate is not trusted. Cancelled
    // loads and loads stopped by a policy (a download, say) are not failures.
    enum class kind { network, certificate } type = kind::network;
    std::string message;  // the engine's own words
  } failure{};
  // crashed: a fault; memory_limit: ended for using too much memory; ended: on purpose (the
  // shell itself ended it).
  enum class process_end { crashed, memory_limit, ended } end_reason = process_end::crashed;
};
using event_handler = std::function<void(const loop_event&)>;
using task = std::function<void()>;

// ---- Windows and webviews -----------------------------------------------------------

enum class title_bar_style { visible, transparent, overlay };

struct window_description {
  std::string label;
  std::string title;
  size inner_size{800, 600};
  std::optional<size> min_size, max_size;
  std::optional<position> initial_position;  // logical; only when both coordinates were given
  bool center = false;
  bool resizable = true, minimizable = true, maximizable = true, closable = true;
  bool fullscreen = false, maximized = false, visible = true, focus = true, focusable = true;
  bool decorations = true, shadow = true, transparent = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false;
  std::optional<appearance> theme;
  std::optional<rgba> background_color;
  title_bar_style title_bar = title_bar_style::visible;
  bool hidden_title = false;
};

struct user_script {
  std::string source;
  bool main_frame_only = true;  // false: every frame
};

// A request that arrived on a custom scheme. The URI is as received (percent-encoded).
struct scheme_request {
  std::string webview_label;
  std::string method;
  std::string uri;
  header_list headers;
  bytes body;
};
struct scheme_response {
  int status = 200;
  header_list headers;  // Content-Type included here by the caller
  bytes body;
};
// Call exactly once, from any thread; the answer is delivered on the main thread.
using scheme_responder = std::function<void(scheme_response)>;
using scheme_handler = std::function<void(scheme_request, scheme_responder)>;
struct scheme_registration {
  std::string scheme;
  scheme_handler handler;
};

// A string posted by a page over the message channel, with the URL of the frame that sent it.
using message_handler =
    std::function<void(const std::string& webview_label, std::string message, std::string frame_url)>;

enum class data_store { default_persistent, ephemeral };

struct webview_description {
  std::string label;
  std::string window_label;
  std::string url;  // absolute URL loaded at creation
  std::optional<std::string> user_agent;
  std::optional<rgba> background_color;
  data_store store = data_store::default_persistent;
  bool focus = true;
  bool zoom_hotkeys = false;
  bool drag_drop = true;
  bool link_preview = true;
  std::vector<user_script> scripts;  // injected at document start, in order
  // A scheme is registered once for the whole application: the first webview that names it
  // sets its handler, which learns the asking webview from scheme_request::webview_label.
  std::vector<scheme_registration> schemes;
  // The "ipc" message channel: `window.ipc.postMessage(text)` in any frame of this webview
  // calls it on the main thread with the text and the URL of the frame that posted it.
  // Only strings are delivered. Empty: none.
  message_handler on_message;
};

// Every fact about a window that commands report, in one answer. Physical pixels. The
// inner position is the content area's corner, the outer one the frame's, both in desktop
// coordinates. What the toolkit does not track (enabled, the buttons, always-on-top) is
// what the window was created with and last set to.
struct window_state {
  size inner_size, outer_size;
  position inner_position, outer_position;
  double scale_factor = 1;
  std::string title;
  bool visible = false, focused = false, fullscreen = false, maximized = false, minimized = false;
  bool decorated = true, resizable = true;
  bool enabled = true, always_on_top = false, closable = true, maximizable = true, minimizable = true;
  appearance theme = appearance::light;  // what the window shows now
};

enum class window_action {
  show,     // shown and in front, without activating the application
  hide,
  focus,    // in front with the keyboard focus, and the application activated
  minimize,
  unminimize,
  maximize,
  unmaximize,
  enter_fullscreen,
  leave_fullscreen,
  center,
  close,    // as if the user clicked the close button (a close_requested event follows)
  destroy,  // now, without asking (a window_destroyed event follows)
  start_dragging,  // the user moves the window with the pointer (from the current press)
};

// The window settings that are one boolean each.
enum class window_flag {
  resizable,
  maximizable,
  minimizable,
  closable,
  decorations,
  shadow,
  always_on_top,
  always_on_bottom,
  visible_on_all_workspaces,
  content_protected,
  skip_taskbar,
  focusable,
  enabled,
  cursor_grab,
  cursor_visible,
  ignore_cursor_events,
};

// The edge or corner a resize drag starts from.
enum class resize_edge { north, south, east, west, north_east, north_west, south_east, south_west };

enum class attention { informational, critical };

// The part of a window a webview fills, relative to the content area. Physical pixels.
struct webview_state {
  korvandel::platform::position position;
  korvandel::platform::size size;
};

enum class webview_action { show, hide, focus, print, clear_browsing_data, close };

// What a webview shows instead of its page while the page cannot be shown: drawn by the
// platform itself (no web content, so no page script, runs in it), in the webview's place,
// on its background colour. `action` is the text of a button that asks to try again
// (loop_event::retry_requested); empty: no button.
struct failure_page {
  std::string title;    // the application's name
  std::string heading;  // what failed, in plain words
  std::string message;  // what happens now, what the person can do
  std::string detail;   // the engine's own words, small
  std::string action;
  friend bool operator==(const failure_page&, const failure_page&) = default;
};

// ---- Menus --------------------------------------------------------------------------

// Standard items carry the behaviour the platform gives them.
enum class menu_role {
  none,  // a plain item: activation is reported as loop_event::menu_activated
  separator,
  submenu,
  about,
  services,
  hide,
  hide_others,
  show_all,
  quit,
  close_window,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  toggle_fullscreen,
  minimize,
  zoom,
  bring_all_to_front,
};

// Command is the primary modifier (Control on GTK). Command together with Control has a
// form of its own on GTK (Control+Super), so it never takes a plain Control key.
struct accelerator {
  bool command = false, shift = false, option = false, control = false;
  std::string key;  // lower-case letter, digit, or a key name ("f11", "enter", "plus", ...)
  friend bool operator==(const accelerator&, const accelerator&) = default;
};

// What the About item shows (the standard About dialog); empty fields are left out.
struct about_info {
  std::string name, version;
  std::optional<std::string> short_version, copyright, comments, license, website, website_label, credits;
  std::vector<std::string> authors;
  std::optional<rgba_image> icon;
};

// An icon shown beside an item's text: an image (scaled to 18 pixels high, width in
// proportion) or a freedesktop icon name.
struct menu_icon {
  std::optional<rgba_image> image;
  std::string name;
  friend bool operator==(const menu_icon&, const menu_icon&) = default;
};

struct menu_item {
  std::string id;
  std::string text;  // shown as is (mnemonic marks already removed)
  menu_role role = menu_role::none;
  std::optional<accelerator> accel;
  bool enabled = true;
  std::vector<menu_item> children;  // submenu items
  std::optional<bool> checked{};    // a check item: its state (activating it reports; the
                                    // shell decides the new state and installs again)
  std::optional<menu_icon> icon{};  // plain items and submenus
  std::optional<about_info> about{};  // role about: what it shows instead of the menu's own
};

struct application_menu {
  std::vector<menu_item> submenus;  // the menu bar, left to right
  std::string window_menu_id, help_menu_id;
  about_info about;
  // Drawn as every window's menu bar (the window grows by its height, so the webview keeps
  // its size); otherwise only its keys and actions are live.
  bool shown = false;
};

// ---- Displays -----------------------------------------------------------------------

// Geometry in physical pixels, in desktop coordinates.
struct monitor {
  std::optional<std::string> name;  // absent where the display names none
  size full_size;
  position origin;
  size work_area_size;
  position work_area_position;
  double scale_factor = 1;
  bool primary = false;
};

// ---- The interface ------------------------------------------------------------------

class platform {
 public:
  virtual ~platform() = default;
  platform() = default;
  platform(const platform&) = delete;
  platform& operator=(const platform&) = delete;

  // Runs the event loop on the calling thread (the main thread) until quit(); returns the
  // code given to quit(). The first event is ready.
  virtual int run(event_handler handler) = 0;
  // Ends the loop; run() returns `code`. Main thread.
  virtual void quit(int code) = 0;
  // Queues `work` on the main thread. Any thread. False when the loop is gone.
  [[nodiscard]] virtual bool post(task work) = 0;
  // Queues `work` on the main thread to run once `delay` has passed. Any thread. False when
  // the loop is gone; work still waiting when the loop ends never runs.
  [[nodiscard]] virtual bool post_later(std::chrono::milliseconds delay, task work) = 0;
  [[nodiscard]] virtual bool is_main_thread() const = 0;
  // Queues an evaluate_script of `source` in webview `label`, in order with posted work;
  // `on_failure` runs on the main thread if the evaluation cannot be made. Any thread. False
  // when the loop is gone. A layer may run scripts queued one right after another for the
  // same webview as one evaluation, each still on its own: one that throws does not stop
  // the next.
  [[nodiscard]] virtual bool post_script(const std::string& label, std::string source, task on_failure) {
    return post([this, label, source = std::move(source), on_failure = std::move(on_failure)] {
      if (!evaluate_script(label, source) && on_failure) on_failure();
    });
  }

  // Runs `work` on the main thread and waits for its value (at once when already there).
  template <class F>
  auto post_and_wait(F work) -> result<std::invoke_result_t<F>> {
    using value = std::invoke_result_t<F>;
    if (is_main_thread()) {
      if constexpr (std::is_void_v<value>) {
        work();
        return {};
      } else {
        return work();
      }
    }
    auto promise = std::make_shared<std::promise<value>>();
    auto answer = promise->get_future();
    bool posted = post([promise, work = std::move(work)]() mutable {
      if constexpr (std::is_void_v<value>) {
        work();
        promise->set_value();
      } else {
        promise->set_value(work());
      }
    });
    if (!posted) return fail("the event loop is not running");
    // A loop that ends drops its queued tasks unrun: their promises break.
    try {
      if constexpr (std::is_void_v<value>) {
        answer.get();
        return {};
      } else {
        return answer.get();
      }
    } catch (const std::future_error&) {
      return fail("the event loop is not running");
    }
  }

  // Trusts `pem` (one PEM certificate) for TLS connections to `host`, in addition to the
  // system's trust store. For test and demo builds.
  virtual result<void> trust_certificate(const std::string& host, const std::string& pem) = 0;

  // Windows and webviews. Labels are unique; the shell checks that before asking.
  virtual result<void> create_window(const window_description& description) = 0;
  virtual result<void> create_webview(const webview_description& description) = 0;
  [[nodiscard]] virtual result<window_state> query_window(const std::string& label) const = 0;
  virtual result<void> act_on_window(const std::string& label, window_action action) = 0;
  virtual result<void> set_window_title(const std::string& label, const std::string& title) = 0;
  virtual result<void> set_window_inner_size(const std::string& label, size logical) = 0;
  virtual result<void> set_window_min_size(const std::string& label, std::optional<size> logical) = 0;

  // The application's identifier (reverse domain name), before run(). With it the
  // application is unique on the desktop session's bus: a second launch hands over to the
  // running one (which sees loop_event::reopened) and its run() returns 0 at once without a
  // ready event; the name is given up when the loop ends, before run() returns, so that a
  // relaunch started after that runs on its own. Without a session bus each launch runs
  // alone. Website data of the persistent store (cookies included) is kept under the
  // user's data and cache directories in a folder of this name.
  virtual void set_application_identifier(const std::string& /*identifier*/) {}

  // Evaluates `source` in the main frame of webview `label`; evaluations run in the order given.
  virtual result<void> evaluate_script(const std::string& webview_label, const std::string& source) = 0;
  // Answers a message of the channel: calls window.__ORBEL_INTERNALS__.runCallback(callback,
  // value) in the main frame of webview `label`, `json` being the value's JSON text, as the
  // script "window.__ORBEL_INTERNALS__.runCallback(<callback>, <json>)" would; in order with
  // evaluate_script.
  virtual result<void> answer_message(const std::string& webview_label, std::uint32_t callback, std::string json) = 0;

  // The application menu bar, replacing the previous one whole: none of its actions or
  // keys stays reachable. Activations arrive as loop_event::menu_activated with the item's
  // id, after a standard item's own behaviour has run.
  virtual result<void> set_application_menu(const application_menu& menu) = 0;
  // A context menu over window `window_label` at `at` (logical, relative to the window's
  // webview, where the page sees it) or at the pointer; returns once it is shown. Its
  // activations arrive like the menu bar's.
  virtual result<void> popup_menu(const std::string& /*window_label*/, const std::vector<menu_item>& /*items*/,
                                  std::optional<position> /*at*/) {
    return unavailable("context menus");
  }

  // Services that later work fills in; the defaults say they are not there yet.
  // The system clipboard (on X11 the CLIPBOARD selection). Main thread: commands on other
  // threads go through post_and_wait. Reading waits for the clipboard's owner while the
  // loop keeps running. What is written stays available after the shell has ended where
  // the desktop keeps clipboards.
  virtual result<void> clear_clipboard() { return unavailable("the clipboard"); }
  // Absent when the clipboard holds no text.
  virtual result<std::optional<std::string>> read_clipboard_text() { return unavailable("the clipboard"); }
  virtual result<void> write_clipboard_text(const std::string& /*text*/) { return unavailable("the clipboard"); }
  // HTML, and when given, `alt_text` as the plain-text form of the same contents.
  virtual result<void> write_clipboard_html(const std::string& /*html*/,
                                            const std::optional<std::string>& /*alt_text*/) {
    return unavailable("the clipboard");
  }
  // Absent when the clipboard holds no image.
  virtual result<std::optional<rgba_image>> read_clipboard_image() { return unavailable("the clipboard"); }
  virtual result<void> write_clipboard_image(const rgba_image& /*image*/) { return unavailable("the clipboard"); }
  struct notification {
    std::string app_identifier, title;
    std::optional<std::string> body, icon, sound;
  };
  virtual result<void> show_notification(const notification& /*n*/) { return unavailable("notifications"); }
  virtual result<void> open_with_default_application(const std::string& /*url_or_path*/) {
    return unavailable("the opener");
  }
  // Opens `url_or_path` with the named application and waits for the launcher to end.
  virtual result<void> open_with_application(const std::string& /*application*/, const std::string& /*url_or_path*/) {
    return unavailable("opening with a named application");
  }
  virtual result<void> reveal_in_file_manager(const std::vector<std::string>& /*paths*/) {
    return unavailable("the file manager");
  }
  // The launcher badge of the application `app_identifier` (its desktop entry's name): a
  // count, or none.
  virtual result<void> set_badge_count(const std::string& /*app_identifier*/, std::optional<std::int64_t> /*count*/) {
    return unavailable("the badge");
  }
  // Every display; the one holding most of window `label` (absent when it is on none).
  [[nodiscard]] virtual result<std::vector<monitor>> monitors() const { return unavailable("monitors"); }
  [[nodiscard]] virtual result<std::optional<monitor>> window_monitor(const std::string& /*label*/) const {
    return unavailable("monitors");
  }
  // The pointer on the desktop, physical pixels.
  [[nodiscard]] virtual result<position> cursor_position() const { return unavailable("the cursor position"); }

  // Window settings beyond title and sizes. Sizes and positions are logical.
  virtual result<void> set_window_flag(const std::string& /*label*/, window_flag /*flag*/, bool /*on*/) {
    return unavailable("this window setting");
  }
  virtual result<void> set_window_max_size(const std::string& /*label*/, std::optional<size> /*logical*/) {
    return unavailable("a maximum window size");
  }
  virtual result<void> set_window_position(const std::string& /*label*/, position /*logical*/) {
    return unavailable("moving a window");
  }
  virtual result<void> set_window_background_color(const std::string& /*label*/, std::optional<rgba> /*color*/) {
    return unavailable("a window background colour");
  }
  virtual result<void> set_window_icon(const std::string& /*label*/, const std::optional<rgba_image>& /*icon*/) {
    return unavailable("a window icon");
  }
  // Absent: follow the system.
  virtual result<void> set_window_theme(const std::string& /*label*/, std::optional<appearance> /*theme*/) {
    return unavailable("a window theme");
  }
  // Absent: the request is withdrawn.
  virtual result<void> request_user_attention(const std::string& /*label*/, std::optional<attention> /*kind*/) {
    return unavailable("user attention requests");
  }
  virtual result<void> start_resize_dragging(const std::string& /*label*/, resize_edge /*edge*/) {
    return unavailable("resize dragging");
  }
  // A CSS cursor name ("default", "pointer", "text", ...) over the window's content.
  virtual result<void> set_cursor_icon(const std::string& /*label*/, const std::string& /*css_name*/) {
    return unavailable("cursor icons");
  }
  // Moves the pointer to a point of the window's content area (logical).
  virtual result<void> set_cursor_position(const std::string& /*label*/, position /*logical*/) {
    return unavailable("moving the cursor");
  }

  // Webviews, by webview label.
  [[nodiscard]] virtual result<webview_state> query_webview(const std::string& /*label*/) const {
    return unavailable("webview facts");
  }
  virtual result<void> act_on_webview(const std::string& /*label*/, webview_action /*action*/) {
    return unavailable("this webview action");
  }
  virtual result<void> set_webview_zoom(const std::string& /*label*/, double /*factor*/) {
    return unavailable("webview zoom");
  }
  virtual result<void> set_webview_background_color(const std::string& /*label*/, std::optional<rgba> /*color*/) {
    return unavailable("a webview background colour");
  }
  // Loads `url` in the top frame of webview `label` (a new web process is started when the
  // last one ended).
  virtual result<void> load_webview_url(const std::string& /*label*/, const std::string& /*url*/) {
    return unavailable("loading a page");
  }
  // Shows `page` in place of webview `label`'s content, or (absent) the content again.
  virtual result<void> show_failure_page(const std::string& /*label*/, const std::optional<failure_page>& /*page*/) {
    return unavailable("failure pages");
  }
  // Runs `command` through /bin/sh with administrator rights (the user is asked). Blocks.
  virtual result<void> run_privileged_shell_command(const std::string& /*command*/) {
    return unavailable("administrator rights");
  }

 protected:
  static unexpected<error> unavailable(const std::string& what) {
    return fail(what + " is not available on this platform");
  }
};

// The real platform of this build (GTK + WebKit on Linux). It finds the bundle's
// Contents/Resources (the web-process extension) beside the running executable's folder.
std::unique_ptr<platform> make_native_platform();
// The same with the resources folder given (programs that do not run from the bundle).
std::unique_ptr<platform> make_native_platform(std::string resources_directory);

}  // namespace korvandel::platform
