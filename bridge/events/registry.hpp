#pragma once
// The native listener registry: for each webview label and event name, the page listeners
// registered from that webview, as (event id, target) pairs in a hash set. One lock guards
// it; it is shared by the main thread and the worker pool. Event ids come from one counter
// per application. Nothing here is cleared when a page reloads: a reloaded page's old ids
// keep receiving emits until they are unlistened. A page whose web process ended loses
// them all (remove_webview).
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bridge/events/event_target.hpp"

namespace korvandel::bridge::events {

// Decides, from a listener's own target, whether that listener hears an emit.
using listener_filter = std::function<bool(const event_target& listener_target)>;

class registry {
 public:
  registry() = default;
  registry(const registry&) = delete;
  registry& operator=(const registry&) = delete;

  // The next event id: 0, 1, 2, ... (never reused within a launch).
  [[nodiscard]] std::uint32_t next_event_id();

  void add(const std::string& webview_label, const std::string& event, std::uint32_t id, event_target target);
  // Removes every listener with `id` under `event` of the webview.
  void remove(const std::string& webview_label, const std::string& event, std::uint32_t id);
  // Removes every listener registered from the webview.
  void remove_webview(const std::string& webview_label);

  // Ids of the webview's listeners of `event` that pass `filter`, in the set's order.
  [[nodiscard]] std::vector<std::uint32_t> ids(const std::string& webview_label, const std::string& event,
                                               const listener_filter& filter) const;
  // Whether any webview has a listener of `event` whose target satisfies `predicate`.
  [[nodiscard]] bool has_listener(const std::string& event, const listener_filter& predicate) const;

  // Calls `visit(webview, ids)` under the lock for every webview that has listeners of
  // `event`, with the ids that pass `filter` (possibly none).
  void for_each_webview(
      const std::string& event, const listener_filter& filter,
      const std::function<void(const std::string& webview_label, const std::vector<std::uint32_t>& ids)>& visit) const;

 private:
  struct listener {
    std::uint32_t id;
    event_target target;
    friend bool operator==(const listener&, const listener&) = default;
  };
  struct listener_hash {
    std::size_t operator()(const listener& l) const { return event_target_hash{}(l.target) ^ (l.id * 0x9E3779B9u); }
  };
  using listener_set = std::unordered_set<listener, listener_hash>;
  using by_event = std::unordered_map<std::string, listener_set>;

  static std::vector<std::uint32_t> passing(const listener_set& set, const listener_filter& filter);

  std::atomic<std::uint32_t> next_id_{0};
  mutable std::mutex mutex_;
  std::unordered_map<std::string, by_event> webviews_;
};

}  // namespace korvandel::bridge::events
