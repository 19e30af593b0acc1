#pragma once
// What the shell does when a webview cannot show its page: the top frame's load failed (the
// server is out of reach, or its certificate is not the trusted one), or the web process
// behind the page ended. The platform reports; this decides what the person sees and when
// to try again. Main thread only.
//
// - A load that failed for want of a network shows the failure page and tries again by
//   itself: after 1 s, then after twice the last wait, at most a minute apart; at once when
//   the system reports the network back, or when the person presses "Try again".
// - A certificate that is not trusted shows a page of its own and is never tried again by
//   itself: the pin stays in force, and "Try again" only loads again under the same pin.
// - A web process that crashed (or was ended for its memory) loads the page again at once,
//   up to three times within a minute; a fourth end within that minute shows the failure
//   page instead of looping.
// - The first document that commits takes the failure page away (an HTTP error page too:
//   the server answered).
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "platform/platform.hpp"

namespace korvandel::app {

class page_recovery {
 public:
  using clock = std::chrono::steady_clock;

  // The longest wait between two tries, and how many ends of the web process within
  // `crash_window` are taken back by a reload.
  static constexpr std::chrono::milliseconds first_retry{1000};
  static constexpr std::chrono::milliseconds longest_retry{60000};
  static constexpr std::chrono::seconds crash_window{60};
  static constexpr int reloads_per_window = 3;

  page_recovery(platform::platform& native, std::string app_name, std::function<clock::time_point()> now = clock::now);

  void committed(const std::string& label, const std::string& url);
  void load_failed(const std::string& label, const std::string& url, const platform::loop_event::load_failure& why);
  void process_ended(const std::string& label, const std::string& url, platform::loop_event::process_end why);
  void retry_requested(const std::string& label);
  void network_available();
  // The webview is gone: nothing is tried for it any more.
  void forget(const std::string& label);

  // The page shown for each kind of failure (tests read them).
  [[nodiscard]] platform::failure_page offline_page(const std::string& detail) const;
  [[nodiscard]] platform::failure_page certificate_page(const std::string& detail) const;
  [[nodiscard]] platform::failure_page crashed_page() const;

 private:
  enum class trouble { none, offline, certificate, crashed };
  struct webview {
    std::string url;  // what to load when trying again
    trouble shown = trouble::none;
    int tries = 0;                 // automatic tries since the page last committed
    std::uint64_t timer = 0;       // the pending automatic try; 0: none
    std::deque<clock::time_point> ends;  // recent ends of the web process
  };

  void show(const std::string& label, webview& view, const platform::failure_page& page, trouble kind);
  void try_now(const std::string& label, webview& view);
  void schedule(const std::string& label, webview& view);

  platform::platform& native_;
  std::string app_name_;
  std::function<clock::time_point()> now_;
  std::map<std::string, webview> views_;
  std::uint64_t next_timer_ = 1;
};

}  // namespace korvandel::app
