#pragma once
// A platform that records what the shell asks of it, for unit tests. run() delivers Ready,
// then runs posted work and scripted steps on the calling thread until quit() or until
// nothing is left (then it returns `idle_exit_code`).
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"

namespace korvandel::testing {

class fake_platform : public platform::platform {
 public:
  // What the fake saw, in order ("create_window main", "quit 0", ...).
  std::vector<std::string> calls;
  std::vector<korvandel::platform::window_description> windows;
  std::vector<korvandel::platform::webview_description> webviews;
  std::optional<korvandel::platform::application_menu> menu;
  std::vector<std::pair<std::string, std::string>> trusted;  // host, pem
  std::vector<std::pair<std::string, std::string>> scripts;  // webview label, source
  // The clipboard as the fake holds it; tests may fill or inspect it directly.
  struct clipboard_contents {
    std::optional<std::string> text, html;
    std::optional<korvandel::platform::rgba_image> image;
  };
  clipboard_contents clipboard;
  // Steps run after Ready, each on the "main thread", in order.
  std::vector<std::function<void(fake_platform&)>> after_ready;
  int idle_exit_code = -1;

  int run(korvandel::platform::event_handler handler) override {
    handler_ = std::move(handler);
    main_thread_ = std::this_thread::get_id();
    running_ = true;
    calls.push_back("run");
    handler_({korvandel::platform::loop_event::kind::ready, {}});
    for (std::size_t i = 0; i < after_ready.size() && running_; ++i) {
      drain();
      if (running_) after_ready[i](*this);
    }
    drain();
    running_ = false;
    return quit_code_.value_or(idle_exit_code);
  }

  void quit(int code) override {
    calls.push_back("quit " + std::to_string(code));
    if (!quit_code_) quit_code_ = code;
    running_ = false;
  }

  bool post(korvandel::platform::task work) override {
    std::lock_guard lock(mutex_);
    if (!running_) return false;
    posted_.push_back(std::move(work));
    return true;
  }

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  // Delivers a loop event as the real loop would (window closed by the user, SIGTERM, ...).
  void deliver(korvandel::platform::loop_event e) { handler_(e); }

  result<void> trust_certificate(const std::string& host, const std::string& pem) override {
    trusted.emplace_back(host, pem);
    return {};
  }
  result<void> create_window(const korvandel::platform::window_description& d) override {
    calls.push_back("create_window " + d.label);
    windows.push_back(d);
    open_.insert({d.label, true});
    return {};
  }
  result<void> create_webview(const korvandel::platform::webview_description& d) override {
    calls.push_back("create_webview " + d.label);
    webviews.push_back(d);
    return {};
  }
  result<korvandel::platform::window_state> query_window(const std::string& label) const override {
    if (!open_.count(label)) return fail("window not found");
    return korvandel::platform::window_state{};
  }
  result<void> act_on_window(const std::string& label, korvandel::platform::window_action action) override {
    if (!open_.count(label)) return fail("window not found");
    calls.push_back("act_on_window " + label + " " + std::to_string(static_cast<int>(action)));
    if (action == korvandel::platform::window_action::destroy) {
      open_.erase(label);
      deliver({korvandel::platform::loop_event::kind::window_destroyed, label});
    } else if (action == korvandel::platform::window_action::close) {
      deliver({korvandel::platform::loop_event::kind::close_requested, label});
    }
    return {};
  }
  result<void> set_window_title(const std::string& label, const std::string& title) override {
    calls.push_back("set_window_title " + label + " " + title);
    return {};
  }
  result<void> set_window_inner_size(const std::string& label, korvandel::platform::size) override {
    calls.push_back("set_window_inner_size " + label);
    return {};
  }
  result<void> set_window_min_size(const std::string& label, std::optional<korvandel::platform::size>) override {
    calls.push_back("set_window_min_size " + label);
    return {};
  }
  result<void> evaluate_script(const std::string& label, const std::string& source) override {
    scripts.emplace_back(label, source);
    return {};
  }
  result<void> set_application_menu(const korvandel::platform::application_menu& m) override {
    calls.push_back("set_application_menu");
    menu = m;
    return {};
  }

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
    clipboard = {};
    clipboard.text = text;
    return {};
  }
  result<void> write_clipboard_html(const std::string& html, const std::optional<std::string>& alt_text) override {
    calls.push_back("write_clipboard_html");
    clipboard = {};
    clipboard.html = html;
    clipboard.text = alt_text;
    return {};
  }
  result<std::optional<korvandel::platform::rgba_image>> read_clipboard_image() override {
    calls.push_back("read_clipboard_image");
    return clipboard.image;
  }
  result<void> write_clipboard_image(const korvandel::platform::rgba_image& image) override {
    calls.push_back("write_clipboard_image");
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
      return fail("the image's size does not match its pixels");
    clipboard = {};
    clipboard.image = image;
    return {};
  }

 private:
  void drain() {
    for (;;) {
      korvandel::platform::task next;
      {
        std::lock_guard lock(mutex_);
        if (posted_.empty() || !running_) return;
        next = std::move(posted_.front());
        posted_.pop_front();
      }
      next();
    }
  }

  korvandel::platform::event_handler handler_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::deque<korvandel::platform::task> posted_;
  std::atomic<bool> running_{false};
  std::optional<int> quit_code_;
  std::map<std::string, bool> open_;
};

}  // namespace korvandel::testing
