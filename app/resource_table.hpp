#pragma once
// Native objects that pages hold (images, menus, menu items) live in resource tables: one
// for the application, one per window and one per webview. They are cleared at exit.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace korvandel::app {

using resource_id = std::uint32_t;

class resource_table {
 public:
  void add(resource_id id, std::shared_ptr<void> resource) {
    std::lock_guard lock(mutex_);
    items_[id] = std::move(resource);
  }
  [[nodiscard]] std::shared_ptr<void> get(resource_id id) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second;
  }
  bool remove(resource_id id) {
    std::lock_guard lock(mutex_);
    return items_.erase(id) > 0;
  }
  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  void clear() {
    std::map<resource_id, std::shared_ptr<void>> doomed;
    {
      std::lock_guard lock(mutex_);
      doomed.swap(items_);
    }
    // Resources are released outside the lock: a resource's destructor may touch the table.
  }

 private:
  mutable std::mutex mutex_;
  std::map<resource_id, std::shared_ptr<void>> items_;
};

class resource_tables {
 public:
  [[nodiscard]] resource_table& application() { return app_; }
  [[nodiscard]] resource_table& window(const std::string& label) {
    std::lock_guard lock(mutex_);
    return windows_[label];
  }
  [[nodiscard]] resource_table& webview(const std::string& label) {
    std::lock_guard lock(mutex_);
    return webviews_[label];
  }
  // Application first, then every window, then every webview.
  void clear_all() {
    app_.clear();
    std::lock_guard lock(mutex_);
    for (auto& [_, table] : windows_) table.clear();
    for (auto& [_, table] : webviews_) table.clear();
  }

 private:
  resource_table app_;
  std::mutex mutex_;
  std::map<std::string, resource_table> windows_, webviews_;
};

}  // namespace korvandel::app
