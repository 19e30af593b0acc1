/*
 * Keeps one record per webview label and turns the loop's reports into reloads, failure pages and
 * delayed retries. Failed loads and ended web processes update the record; a commit resets its
 * retry state and takes the failure page down. A posted retry is not cancelled: when it fires it
 * compares its number with the record's timer, so changing that field is what voids it.
 */
#include "app/page_recovery.hpp"

#include <algorithm>
#include <utility>

namespace korvandel::app {

page_recovery::page_recovery(platform::platform& native, std::string app_name,
                             std::function<clock::time_point()> now)
    : native_(native), app_name_(std::move(app_name)), now_(std::move(now)) {}

platform::failure_page page_recovery::offline_page(const std::string& detail) const {
  return {app_name_, app_name_ + " can't reach its server",
          "Check that this computer is connected to the internet. " + app_name_ +
              " keeps trying and opens as soon as the server answers.",
          detail, "Try again"};
}

platform::failure_page page_recovery::certificate_page(const std::string& detail) const {
  return {app_name_, app_name_ + " can't verify its server",
          "The server did not prove that it is the one " + app_name_ +
              " trusts, so nothing was sent to it. This happens on networks that look into secure "
              "connections, such as some hotel or company networks. Try another network.",
          detail, "Try again"};
}

platform::failure_page page_recovery::crashed_page() const {
  return {app_name_, app_name_ + " stopped working",
          "The page closed unexpectedly several times in a row. Try again, or quit and start " + app_name_ +
              " again.",
          "", "Try again"};
}

// The recorded ends stay, so a page that commits and then crashes again still counts towards the
// limit.
void page_recovery::committed(const std::string& label, const std::string& url) {
  auto& view = views_[label];
  view.url = url;
  view.tries = 0;
  view.timer = 0;
  if (view.shown != trouble::none) {
    view.shown = trouble::none;
    (void)native_.show_failure_page(label, std::nullopt);
  }
}

void page_recovery::load_failed(const std::string& label, const std::string& url,
                                const platform::loop_event::load_failure& why) {
  auto& view = views_[label];
  view.url = url;
  if (why.type == platform::loop_event::load_failure::kind::certificate) {
    // Voids a retry left from an earlier offline failure, which would otherwise load the page
    // again by itself.
    view.timer = 0;
    show(label, view, certificate_page(why.message), trouble::certificate);
    return;
  }
  show(label, view, offline_page(why.message), trouble::offline);
  schedule(label, view);
}

void page_recovery::process_ended(const std::string& label, const std::string& url,
                                  platform::loop_event::process_end why) {
  if (why == platform::loop_event::process_end::ended) return;  // the shell's own doing
  auto& view = views_[label];
  if (!url.empty()) view.url = url;
  if (view.url.empty()) return;
  // With ends at 0, 10 and 20 s, a fourth at 30 s exceeds the limit of 3 and shows the page; a
  // fourth at 60 s instead finds the first expired, so three remain and the page reloads.
  const auto now = now_();
  while (!view.ends.empty() && now - view.ends.front() >= crash_window) view.ends.pop_front();
  view.ends.push_back(now);
  view.timer = 0;
  if (static_cast<int>(view.ends.size()) > reloads_per_window) {
    show(label, view, crashed_page(), trouble::crashed);
    return;
  }
  (void)native_.load_webview_url(label, view.url);
}

void page_recovery::retry_requested(const std::string& label) {
  auto found = views_.find(label);
  if (found == views_.end() || found->second.shown == trouble::none) return;
  // A person asking again starts the count of the web process's ends afresh.
  if (found->second.shown == trouble::crashed) found->second.ends.clear();
  try_now(label, found->second);
}

void page_recovery::network_available() {
  for (auto& [label, view] : views_) {
    if (view.shown == trouble::offline) try_now(label, view);
  }
}

void page_recovery::forget(const std::string& label) { views_.erase(label); }

void page_recovery::show(const std::string& label, webview& view, const platform::failure_page& page,
                         trouble kind) {
  view.shown = kind;
  (void)native_.show_failure_page(label, page);
}

// Leaves shown and tries alone: the failure page stays until a commit, and another offline failure
// continues the growing waits.
void page_recovery::try_now(const std::string& label, webview& view) {
  view.timer = 0;
  if (!view.url.empty()) (void)native_.load_webview_url(label, view.url);
}

void page_recovery::schedule(const std::string& label, webview& view) {
  auto wait = first_retry;
  // With tries at 0, 1 and 2 the wait is 1, 2 and 4 s; at 6 it reaches 64 s and is cut to 60.
  // Stopping at the limit keeps a high count from overflowing the wait.
  for (int i = 0; i < view.tries && wait < longest_retry; ++i) wait *= 2;
  wait = std::min(wait, longest_retry);
  ++view.tries;
  const auto timer = next_timer_++;
  view.timer = timer;
  (void)native_.post_later(wait, [this, label, timer] {
    // Looked up anew because forget() may have erased the record; numbers come from one rising
    // counter, so an old callback cannot match a new record under the same label.
    auto found = views_.find(label);
    if (found == views_.end() || found->second.timer != timer) return;  // superseded
    try_now(label, found->second);
  });
}

}  // namespace korvandel::app
