#pragma once
// Native objects that pages hold (images, menus, menu items) live in resource tables: one
// for the application, one per window and one per webview. They are cleared at exit.
//
// Ids are random unsigned 32-bit numbers from the system's random source, drawn again when
// the number is already in use in the table; they carry no meaning.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "support/expected.hpp"
#include "support/random.hpp"

namespace korvandel::app {

using resource_id = std::uint32_t;

// What a table holds. Concrete resources derive from it; get<T>() finds them by type.
class resource {
 public:
  virtual ~resource() = default;
};

class resource_table {
 public:
  // Stores `item` under a fresh random id. Fails only when the random source fails.
  result<resource_id> insert(std::shared_ptr<resource> item) {
    std::lock_guard lock(mutex_);
    for (;;) {
      auto id = random::u32();
      if (!id) return forward_error(id);
      if (items_.count(*id)) continue;
      items_.emplace(*id, std::move(item));
      return *id;
    }
  }

  // Stores `item` under `id`, replacing what was there.
  void add(resource_id id, std::shared_ptr<resource> item) {
    std::shared_ptr<resource> replaced;
    std::lock_guard lock(mutex_);
    auto& slot = items_[id];
    replaced.swap(slot);
    slot = std::move(item);
  }
  // Any object, for holders that need no type: it is wrapped and released with the table.
  template <class T>
  requires(!std::is_base_of_v<resource, T>) void add(resource_id id, std::shared_ptr<T> item) {
    add(id, std::make_shared<opaque>(std::move(item)));
  }

  // The resource under `id` when it is a T; null when absent or of another type.
  template <class T = resource>
  [[nodiscard]] std::shared_ptr<T> get(resource_id id) const {
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end()) return nullptr;
    return std::dynamic_pointer_cast<T>(found->second);
  }

  // Removes `id` and hands its resource back (null when absent). The caller releases it,
  // outside the table's lock.
  [[nodiscard]] std::shared_ptr<resource> take(resource_id id) {
    std::lock_guard lock(mutex_);
    auto found = items_.find(id);
    if (found == items_.end()) return nullptr;
    auto item = std::move(found->second);
    items_.erase(found);
    return item;
  }
  bool remove(resource_id id) { return take(id) != nullptr; }

  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  void clear() {
    std::map<resource_id, std::shared_ptr<resource>> doomed;
    {
      std::lock_guard lock(mutex_);
      doomed.swap(items_);
    }
    // Resources are released outside the lock: a resource's destructor may touch the table.
  }

 private:
  struct opaque : resource {
    explicit opaque(std::shared_ptr<void> held) : value(std::move(held)) {}
    std::shared_ptr<void> value;
  };

  mutable std::mutex mutex_;
  std::map<resource_id, std::shared_ptr<resource>> items_;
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
