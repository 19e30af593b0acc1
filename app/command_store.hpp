#pragma once
// The command-set store: every registered command set, in registration order, behind one
// lock. The dispatcher looks sets up here; the run routine initialises them and fans run
// events out to their hooks.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_set.hpp"

namespace korvandel::app {

class command_store {
 public:
  // Appends `set`; a set already registered under the same name is removed first.
  void add(command_set set);
  // Runs the setup step of every set not yet initialised, in store order, with its
  // configuration object; stops at the first failure with
  // "failed to initialize plugin `name`: reason".
  result<void> initialize(app_handle& app, const std::function<const nlohmann::json&(std::string_view)>& config_of);
  // Hands `event` to every set's event hook, in store order.
  void dispatch_event(app_handle& app, const run_event& event);

  // Runs `work` with the set named `name` while holding the store's lock; nullopt when no
  // such set exists.
  template <class F>
  auto with_set(std::string_view name, F&& work) -> std::optional<decltype(work(std::declval<const command_set&>()))> {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
      if (entry.set.name == name) return work(entry.set);
    }
    return std::nullopt;
  }

  [[nodiscard]] bool contains(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> names() const;
  // Every set's page scripts, in store order.
  [[nodiscard]] std::vector<page_script> page_scripts() const;

 private:
  struct entry {
    command_set set;
    bool initialized = false;
  };
  mutable std::recursive_mutex mutex_;
  std::vector<entry> entries_;
};

}  // namespace korvandel::app
