/*
 * Keeps the page listeners in nested maps, webview label to event name to set, with one mutex
 * taken by each public method except the id counter. A caller draws an id first and then adds the
 * listener under it. Filters and visitors run while the mutex is held, and it is not recursive, so
 * they must not call back into the registry.
 */
#include "bridge/events/registry.hpp"

#include <algorithm>

namespace korvandel::bridge::events {

// Relaxed order is enough because only the uniqueness of the number matters; the first caller gets
// 0.
std::uint32_t registry::next_event_id() { return next_id_.fetch_add(1, std::memory_order_relaxed); }

void registry::add(const std::string& webview_label, const std::string& event, std::uint32_t id, event_target target) {
  std::lock_guard lock(mutex_);
  // Adding the same id and target twice leaves one entry; the same id with another target is a
  // second entry.
  webviews_[webview_label][event].insert(listener{id, std::move(target)});
}

void registry::remove(const std::string& webview_label, const std::string& event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto webview = webviews_.find(webview_label);
  if (webview == webviews_.end()) return;
  const auto listeners = webview->second.find(event);
  if (listeners == webview->second.end()) return;
  // The hash covers the target, which the caller does not give, so the set is scanned for the id.
  std::erase_if(listeners->second, [id](const listener& l) { return l.id == id; });
  // Empty levels are dropped from the inside out, so walks meet no event without listeners.
  if (listeners->second.empty()) webview->second.erase(listeners);
  if (webview->second.empty()) webviews_.erase(webview);
}

void registry::remove_webview(const std::string& webview_label) {
  std::lock_guard lock(mutex_);
  webviews_.erase(webview_label);
}

// Takes no lock itself; its callers already hold it.
std::vector<std::uint32_t> registry::passing(const listener_set& set, const listener_filter& filter) {
  std::vector<std::uint32_t> out;
  for (const auto& l : set) {
    if (filter(l.target)) out.push_back(l.id);
  }
  return out;
}

std::vector<std::uint32_t> registry::ids(const std::string& webview_label, const std::string& event,
                                         const listener_filter& filter) const {
  std::lock_guard lock(mutex_);
  const auto webview = webviews_.find(webview_label);
  if (webview == webviews_.end()) return {};
  const auto listeners = webview->second.find(event);
  if (listeners == webview->second.end()) return {};
  return passing(listeners->second, filter);
}

bool registry::has_listener(const std::string& event, const listener_filter& predicate) const {
  std::lock_guard lock(mutex_);
  for (const auto& [label, events] : webviews_) {
    const auto listeners = events.find(event);
    if (listeners == events.end()) continue;
    for (const auto& l : listeners->second) {
      // The predicate alone decides: a listener with target "Any" gets no automatic pass here,
      // unlike in an emit.
      if (predicate(l.target)) return true;
    }
  }
  return false;
}

void registry::for_each_webview(
    const std::string& event, const listener_filter& filter,
    const std::function<void(const std::string&, const std::vector<std::uint32_t>&)>& visit) const {
  std::lock_guard lock(mutex_);
  for (const auto& [label, events] : webviews_) {
    const auto listeners = events.find(event);
    if (listeners == events.end()) continue;
    visit(label, passing(listeners->second, filter));
  }
}

}  // namespace korvandel::bridge::events
