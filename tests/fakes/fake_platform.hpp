/*
 * Holds windows, webviews, the menu and the clipboard as plain data, and writes most requests as a
 * line of text that a test can compare. Calls that go through record_on_window() or
 * record_on_webview() note the calling thread and fail, unrecorded, when the label is not open.
 * Work from other threads enters through post() into a queue under a mutex, and drain() runs it on
 * the thread that counts as the main one, either inside run() or while on_worker() waits. The
 * recorded lists have no lock of their own.
 */
#pragma once
// A platform that records what the shell asks of it, for unit tests. run() delivers Ready,
// then runs posted work and scripted steps on the calling thread until quit() or until
// nothing is left (then it returns `idle_exit_code`).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace korvandel::testing {

// Inside the class the bare name `platform` means the base class and hides the namespace, which is
// why the members spell out korvandel::platform:: for its types.
class fake_platform : public platform::platform {
 public:
  // What the fake saw, in order ("create_window main", "quit 0", ...).
  std::vector<std::string> calls;
  // Descriptions stay here after a window is destroyed; `open_` and `webviews_open_` tell what is
  // still open.
  std::vector<korvandel::platform::window_description> windows;
  std::vector<korvandel::platform::webview_description> webviews;
  std::optional<korvandel::platform::application_menu> menu;  // the last one installed
  // Every context menu shown, in order.
  struct popup {
    std::string window;
    std::vector<korvandel::platform::menu_item> items;
    std::optional<korvandel::platform::position> at;
  };
  std::vector<popup> popups;
  // These two lists are filled instead of `calls`, so their order relative to other requests is
  // not kept.
  std::vector<std::pair<std::string, std::string>> trusted;  // host, pem
  std::vector<std::pair<std::string, std::string>> scripts;  // webview label, source
  // The clipboard as the fake holds it; tests may fill or inspect it directly.
  struct clipboard_contents {
    std::optional<std::string> text, html;
    std::optional<korvandel::platform::rgba_image> image;
  };
  clipboard_contents clipboard;
  // What the fake answers about windows, webviews and displays; tests may set them. A
  // window's state starts as the default window_state when it is created and follows the
  // actions taken on it (maximize, minimize, show, ...).
  std::map<std::string, korvandel::platform::window_state> window_states;
  // No webview action changes these, unlike the window states: query_webview() answers what the
  // test put here.
  std::map<std::string, korvandel::platform::webview_state> webview_states;
  // The order matters where displays overlap: window_monitor() answers the first that holds the
  // corner.
  std::vector<korvandel::platform::monitor> displays;
  korvandel::platform::position cursor{};
  std::optional<std::int64_t> badge;
  std::string badge_identifier;  // the application the last badge was set for
  // Set when a window, webview or display call arrived off the main thread.
  mutable std::atomic<bool> touched_off_main_thread{false};
  // Steps run after Ready, each on the "main thread", in order.
  std::vector<std::function<void(fake_platform&)>> after_ready;
  int idle_exit_code = -1;

  // `running_` is set before ready is delivered, so the handler can already post work or quit
  // while it handles that event.
  int run(korvandel::platform::event_handler handler) override {
    handler_ = std::move(handler);
    main_thread_ = std::this_thread::get_id();
    running_ = true;
    calls.push_back("run");
    handler_({korvandel::platform::loop_event::kind::ready, {}});
    // Work posted so far runs before each step, so a step sees the effects of the handler and of
    // the steps before it.
    for (std::size_t i = 0; i < after_ready.size() && running_; ++i) {
      drain();
      // Asked again because the work just drained may have called quit().
      if (running_) after_ready[i](*this);
    }
    // Runs what the last step posted. After a quit() it returns at once and the work still queued
    // is not run.
    drain();
    running_ = false;
    return quit_code_.value_or(idle_exit_code);
  }

  // The first code wins: quit(3) followed by quit(0) records both calls, and run() returns 3.
  // Clearing `running_` makes post() refuse further work and stops drain() before its next task.
  void quit(int code) override {
    calls.push_back("quit " + std::to_string(code));
    if (!quit_code_) quit_code_ = code;
    running_ = false;
  }

  bool post(korvandel::platform::task work) override {
    // Only queues the work, even when called on the main thread; false means that it was dropped
    // because no loop is running.
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    posted_.push_back(std::move(work));
    return true;
  }

  // Delayed work waits in `later` until a test runs it (run_later), in the order posted.
  bool post_later(std::chrono::milliseconds delay, korvandel::platform::task work) override {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    // The delay is stored for a test to check; nothing here waits for it.
    later.emplace_back(delay, std::move(work));
    return true;
  }
  std::vector<std::pair<std::chrono::milliseconds, korvandel::platform::task>> later;
  void run_later() {
    // The list is taken out first, so work that calls post_later() again adds to a fresh list.
    // Those entries wait for the next run_later() and do not disturb this loop.
    auto due = std::exchange(later, {});
    for (auto& [delay, work] : due) work();
  }

  // The main thread is the one that made the fake, until run() or on_worker() is called and makes
  // its own caller the main thread.
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  // Delivers a loop event as the real loop would (window closed by the user, SIGTERM, ...).
  // Before run() there is nobody to tell.
  void deliver(korvandel::platform::loop_event e) {
    // The handler runs inside this call, before deliver() returns.
    if (handler_) handler_(e);
  }

  // Runs `work` on another thread, as the worker pool does, while the calling thread serves
  // as the main thread for what it posts; answers what `work` answered.
  template <class F>
  auto on_worker(F work) -> std::invoke_result_t<F> {
    // From here is_main_thread() holds for the caller and not for `work`, so a window call made
    // directly from `work` sets `touched_off_main_thread`.
    main_thread_ = std::this_thread::get_id();
    // Lets post() accept work even when run() is not active; the earlier value is put back at the
    // end.
    const bool was_running = running_.exchange(true);
    // The async policy is needed: a deferred task would never become ready in the loop below,
    // which would then not end.
    auto done = std::async(std::launch::async, std::move(work));
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) drain();
    running_ = was_running;
    // An exception thrown by `work` comes out here, on the calling thread.
    return done.get();
  }

  result<void> trust_certificate(const std::string& host, const std::string& pem) override {
    trusted.emplace_back(host, pem);
    return {};
  }
  result<void> create_window(const korvandel::platform::window_description& d) override {
    calls.push_back("create_window " + d.label);
    windows.push_back(d);
    open_.insert({d.label, true});
    // try_emplace leaves alone a state that a test stored under this label before the window was
    // created.
    window_states.try_emplace(d.label);
    return {};
  }
  result<void> create_webview(const korvandel::platform::webview_description& d) override {
    calls.push_back("create_webview " + d.label);
    webviews.push_back(d);
    webviews_open_.insert(d.label);
    webview_states.try_emplace(d.label);
    return {};
  }
  result<korvandel::platform::window_state> query_window(const std::string& label) const override {
    note_thread();
    if (!open_.count(label)) return fail("window not found");
    auto found = window_states.find(label);
    // An open window whose entry a test has removed answers with the default state. The method is
    // const, so it looks up with find() and adds nothing.
    return found == window_states.end() ? korvandel::platform::window_state{} : found->second;
  }
  result<void> act_on_window(const std::string& label, korvandel::platform::window_action action) override {
    note_thread();
    if (!open_.count(label)) return fail("window not found");
    calls.push_back("act_on_window " + label + " " + std::to_string(static_cast<int>(action)));
    using korvandel::platform::window_action;
    // The state changes before any event goes out, so a handler that queries the window sees the
    // new one. Actions without a case below are recorded and leave the state as it is.
    auto& state = window_states[label];
    switch (action) {
      case window_action::maximize:
        state.maximized = true;
        break;
      case window_action::unmaximize:
        state.maximized = false;
        break;
      case window_action::minimize:
        state.minimized = true;
        break;
      case window_action::unminimize:
        state.minimized = false;
        break;
      case window_action::show:
        state.visible = true;
        break;
      case window_action::hide:
        state.visible = false;
        break;
      case window_action::focus:
        state.visible = state.focused = true;
        break;
      case window_action::enter_fullscreen:
        state.fullscreen = true;
        break;
      case window_action::leave_fullscreen:
        state.fullscreen = false;
        break;
      default:
        break;
    }
    // The window and its webviews are closed before the event is delivered: a handler that queries
    // the label on window_destroyed already gets "window not found".
    if (action == korvandel::platform::window_action::destroy) {
      open_.erase(label);
      for (const auto& w : webviews) {
        if (w.window_label == label) webviews_open_.erase(w.label);
      }
      deliver({korvandel::platform::loop_event::kind::window_destroyed, label});
    } else if (action == korvandel::platform::window_action::close) {
      // Closing is only a request. The window stays open until a destroy action follows.
      deliver({korvandel::platform::loop_event::kind::close_requested, label});
    }
    return {};
  }
  result<void> set_window_title(const std::string& label, const std::string& title) override {
    auto recorded = record_on_window(label, "set_window_title " + label + " " + title);
    // Only after the check has passed, because operator[] would add a state for a window that was
    // never created.
    if (recorded) window_states[label].title = title;
    return recorded;
  }
  result<void> set_window_inner_size(const std::string& label, korvandel::platform::size logical) override {
    // Like the other setters that only record, this leaves `window_states` as it was. A size of
    // 800 by 600 for "main" gives "set_window_inner_size main 800x600".
    return record_on_window(label, "set_window_inner_size " + label + " " + text(logical));
  }
  result<void> set_window_min_size(const std::string& label,
                                   std::optional<korvandel::platform::size> logical) override {
    return record_on_window(label, "set_window_min_size " + label + " " + text(logical));
  }
  result<void> evaluate_script(const std::string& label, const std::string& source) override {
    scripts.emplace_back(label, source);
    return {};
  }
  // Recorded as the script it stands for.
  result<void> answer_message(const std::string& label, std::uint32_t callback, std::string json) override {
    // The JSON goes in unquoted, so it reads as a JavaScript value: callback 7 with {"ok":true}
    // ends in runCallback(7, {"ok":true}).
    scripts.emplace_back(label, "window.__ORBEL_INTERNALS__.runCallback(" + std::to_string(callback) + ", " + json + ")");
    return {};
  }
  result<void> set_application_menu(const korvandel::platform::application_menu& m) override {
    calls.push_back("set_application_menu");
    menu = m;
    return {};
  }
  result<void> popup_menu(const std::string& window_label, const std::vector<korvandel::platform::menu_item>& items,
                          std::optional<korvandel::platform::position> at) override {
    note_thread();
    if (!open_.count(window_label)) return fail("window not found");
    calls.push_back("popup_menu " + window_label);
    popups.push_back({window_label, items, at});
    return {};
  }

  // Windows, webviews and displays beyond the basics: each call is recorded with its values
  // ("set_window_position main 10,20", "set_badge_count none").
  result<void> set_badge_count(const std::string& app_identifier, std::optional<std::int64_t> count) override {
    note_thread();
    // A count of 0 is recorded as "0", apart from "none" for no count at all.
    calls.push_back("set_badge_count " + (count ? std::to_string(*count) : std::string("none")));
    badge_identifier = app_identifier;
    badge = count;
    return {};
  }
  result<std::vector<korvandel::platform::monitor>> monitors() const override {
    note_thread();
    return displays;
  }
  // The display holding the window's outer corner.
  result<std::optional<korvandel::platform::monitor>> window_monitor(const std::string& label) const override {
    // query_window() also notes the thread and refuses a label that is not open, so neither is
    // repeated here.
    auto state = query_window(label);
    if (!state) return forward_error(state);
    const auto corner = state->outer_position;
    for (const auto& m : displays) {
      // The right and bottom edges are excluded. With displays at x 0 and x 1920, the first 1920
      // wide, a corner at 1919 belongs to the first and one at 1920 to the second.
      if (corner.x >= m.origin.x && corner.x < m.origin.x + m.full_size.width && corner.y >= m.origin.y &&
          corner.y < m.origin.y + m.full_size.height)
        return std::optional(m);
    }
    // A success without a display: the window exists, but its corner lies on none of them. An
    // unknown window is an error instead.
    return std::optional<korvandel::platform::monitor>{};
  }
  result<korvandel::platform::position> cursor_position() const override {
    note_thread();
    return cursor;
  }
  // Enum values are recorded as their numbers here, in the actions and in the resize edges, so
  // reordering an enum changes the lines that tests compare.
  result<void> set_window_flag(const std::string& label, korvandel::platform::window_flag flag, bool on) override {
    return record_on_window(
        label, "set_window_flag " + label + " " + std::to_string(static_cast<int>(flag)) + (on ? " on" : " off"));
  }
  result<void> set_window_max_size(const std::string& label,
                                   std::optional<korvandel::platform::size> logical) override {
    return record_on_window(label, "set_window_max_size " + label + " " + text(logical));
  }
  result<void> set_window_position(const std::string& label, korvandel::platform::position logical) override {
    return record_on_window(label, "set_window_position " + label + " " + text(logical));
  }
  result<void> set_window_background_color(const std::string& label,
                                           std::optional<korvandel::platform::rgba> color) override {
    return record_on_window(label, "set_window_background_color " + label + " " + text(color));
  }
  result<void> set_window_icon(const std::string& label,
                               const std::optional<korvandel::platform::rgba_image>& icon) override {
    // Only the dimensions are recorded, not the pixels: a 32 by 32 icon gives "32x32".
    const std::string size = icon ? text(korvandel::platform::size{double(icon->width), double(icon->height)}) : "none";
    return record_on_window(label, "set_window_icon " + label + " " + size);
  }
  result<void> set_window_theme(const std::string& label,
                                std::optional<korvandel::platform::appearance> theme) override {
    const char* name = !theme ? "none" : *theme == korvandel::platform::appearance::dark ? "dark" : "light";
    return record_on_window(label, "set_window_theme " + label + " " + name);
  }
  result<void> request_user_attention(const std::string& label,
                                      std::optional<korvandel::platform::attention> kind) override {
    const char* name = !kind                                               ? "none"
                       : *kind == korvandel::platform::attention::critical ? "critical"
                                                                           : "informational";
    return record_on_window(label, "request_user_attention " + label + " " + name);
  }
  result<void> start_resize_dragging(const std::string& label, korvandel::platform::resize_edge edge) override {
    return record_on_window(label, "start_resize_dragging " + label + " " + std::to_string(static_cast<int>(edge)));
  }
  result<void> set_cursor_icon(const std::string& label, const std::string& css_name) override {
    return record_on_window(label, "set_cursor_icon " + label + " " + css_name);
  }
  result<void> set_cursor_position(const std::string& label, korvandel::platform::position logical) override {
    return record_on_window(label, "set_cursor_position " + label + " " + text(logical));
  }
  result<korvandel::platform::webview_state> query_webview(const std::string& label) const override {
    note_thread();
    if (!webviews_open_.count(label)) return fail("webview not found");
    auto found = webview_states.find(label);
    return found == webview_states.end() ? korvandel::platform::webview_state{} : found->second;
  }
  result<void> act_on_webview(const std::string& label, korvandel::platform::webview_action action) override {
    return record_on_webview(label, "act_on_webview " + label + " " + std::to_string(static_cast<int>(action)));
  }
  result<void> set_webview_zoom(const std::string& label, double factor) override {
    return record_on_webview(label, "set_webview_zoom " + label + " " + text(factor));
  }
  result<void> set_webview_background_color(const std::string& label,
                                            std::optional<korvandel::platform::rgba> color) override {
    return record_on_webview(label, "set_webview_background_color " + label + " " + text(color));
  }

  result<void> load_webview_url(const std::string& label, const std::string& url) override {
    return record_on_webview(label, "load_webview_url " + label + " " + url);
  }
  // The failure page each webview shows now (absent: its content).
  std::map<std::string, korvandel::platform::failure_page> failure_pages;
  result<void> show_failure_page(const std::string& label,
                                 const std::optional<korvandel::platform::failure_page>& page) override {
    // The map holds the page itself for a test to inspect, while the recorded line tells only
    // whether one was shown or hidden.
    if (page) {
      failure_pages[label] = *page;
    } else {
      failure_pages.erase(label);
    }
    return record_on_webview(label, "show_failure_page " + label + (page ? " shown" : " hidden"));
  }
  std::string identifier;  // as set_application_identifier gave it
  void set_application_identifier(const std::string& id) override { identifier = id; }

  result<void> clear_clipboard() override {
    calls.push_back("clear_clipboard");
    clipboard = {};
    return {};
  }
  result<std::optional<std::string>> read_clipboard_text() override {
    calls.push_back("read_clipboard_text");
    return clipboard.text;
  }
  result<void> write_clipboard_text(const std::string& text) override {
    calls.push_back("write_clipboard_text");
    // A write replaces the whole clipboard: HTML or an image from an earlier write must not be
    // readable beside the new text.
    clipboard = {};
    clipboard.text = text;
    return {};
  }
  result<void> write_clipboard_html(const std::string& html, const std::optional<std::string>& alt_text) override {
    calls.push_back("write_clipboard_html");
    clipboard = {};
    clipboard.html = html;
    // Without an alternative text this stays empty, and read_clipboard_text() then answers no text
    // although HTML is held.
    clipboard.text = alt_text;
    return {};
  }
  result<std::optional<korvandel::platform::rgba_image>> read_clipboard_image() override {
    calls.push_back("read_clipboard_image");
    return clipboard.image;
  }
  result<void> write_clipboard_image(const korvandel::platform::rgba_image& image) override {
    calls.push_back("write_clipboard_image");
    // Four bytes are expected per pixel, so a 2 by 3 image needs exactly 24. Widening the width to
    // size_t first makes the product use that type. A refused image is still in `calls`, but the
    // clipboard keeps what it had.
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
      return fail("the image's size does not match its pixels");
    clipboard = {};
    clipboard.image = image;
    return {};
  }

 private:
  // Only sets the flag and lets the call go on; nothing here clears it, so one check at the end of
  // a test covers all that went before. It is const for the queries, which is why the flag is
  // mutable.
  void note_thread() const {
    if (!is_main_thread()) touched_off_main_thread = true;
  }
  // The label is checked before the line is added, so a failed call leaves no trace in `calls`.
  result<void> record_on_window(const std::string& label, std::string call) {
    note_thread();
    if (!open_.count(label)) return fail("window not found");
    calls.push_back(std::move(call));
    return {};
  }
  result<void> record_on_webview(const std::string& label, std::string call) {
    note_thread();
    if (!webviews_open_.count(label)) return fail("webview not found");
    calls.push_back(std::move(call));
    return {};
  }
  // A stream drops trailing zeros where std::to_string would write six decimals: 800.0 becomes
  // "800" and 1.5 stays "1.5". It keeps six significant digits, so 1234567.0 becomes
  // "1.23457e+06".
  static std::string text(double v) {
    std::ostringstream out;
    out << v;
    return out.str();
  }
  static std::string text(korvandel::platform::size s) { return text(s.width) + "x" + text(s.height); }
  static std::string text(std::optional<korvandel::platform::size> s) { return s ? text(*s) : "none"; }
  static std::string text(korvandel::platform::position p) { return text(p.x) + "," + text(p.y); }
  // Red, green, blue, alpha as decimal numbers, such as "255,0,0,128".
  static std::string text(std::optional<korvandel::platform::rgba> c) {
    if (!c) return "none";
    return std::to_string(c->red) + "," + std::to_string(c->green) + "," + std::to_string(c->blue) + "," +
           std::to_string(c->alpha);
  }

  // Runs queued work in the order posted, including what that work posts meanwhile, until the
  // queue is empty or quit() is called.
  void drain() {
    for (;;) {
      korvandel::platform::task next;
      {
        std::lock_guard lock(mutex_);
        if (posted_.empty() || !running_) return;
        next = std::move(posted_.front());
        posted_.pop_front();
      }
      // Called with the lock released: the work may itself call post(), which takes the same mutex
      // and would deadlock.
      next();
    }
  }

  korvandel::platform::event_handler handler_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::deque<korvandel::platform::task> posted_;
  // Atomic because run(), quit() and on_worker() write it without the mutex, while other threads
  // may read it in post().
  std::atomic<bool> running_{false};
  std::optional<int> quit_code_;
  // A label is open when its key is present; the value is not read.
  std::map<std::string, bool> open_;
  std::set<std::string> webviews_open_;
};

}  // namespace korvandel::testing
