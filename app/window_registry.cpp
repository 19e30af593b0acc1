/*
 * Keeps the window and webview labels in two vectors under one mutex. Holding the lock for a whole
 * method makes the duplicate check and the insertion one step, so two threads cannot both add the
 * same label.
 */
#include "app/window_registry.hpp"

#include <algorithm>

namespace korvandel::app {

result<void> window_registry::add_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  for (const auto& w : windows_) {
    if (w.label == label) return fail("a window with label `" + label + "` already exists");
  }
  windows_.push_back({label});
  return {};
}

// Only the webview label is checked; the window label is stored as given, without a look in the
// window table.
result<void> window_registry::add_webview(const std::string& label, const std::string& window_label) {
  std::lock_guard lock(mutex_);
  for (const auto& w : webviews_) {
    if (w.label == label) return fail("a webview with label `" + label + "` already exists");
  }
  webviews_.push_back({label, window_label});
  return {};
}

bool window_registry::remove_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  std::erase_if(windows_, [&](const window_record& w) { return w.label == label; });
  // Done under the same lock, so no reader sees webviews of a window that has just gone.
  std::erase_if(webviews_, [&](const webview_record& w) { return w.window_label == label; });
  // An unknown label removes no window, yet the answer still reflects the table: true if it was
  // already empty.
  return windows_.empty();
}

bool window_registry::has_window(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return std::any_of(windows_.begin(), windows_.end(), [&](const window_record& w) { return w.label == label; });
}

bool window_registry::has_webview(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return std::any_of(webviews_.begin(), webviews_.end(), [&](const webview_record& w) { return w.label == label; });
}

std::vector<std::string> window_registry::window_labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& w : windows_) labels.push_back(w.label);
  return labels;
}

std::vector<webview_record> window_registry::webviews() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, which later changes to the table do not reach.
  return webviews_;
}

std::optional<std::string> window_registry::window_of_webview(const std::string& webview_label) const {
  std::lock_guard lock(mutex_);
  for (const auto& w : webviews_) {
    if (w.label == webview_label) return w.window_label;
  }
  return std::nullopt;
}

}  // namespace korvandel::app
