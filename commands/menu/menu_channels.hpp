#pragma once
// The menu-channel table: for a menu id, the channel on which activations of that item are
// reported to the page. Any thread; one lock, held only to read or change the table.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/channels/channel.hpp"

namespace korvandel::commands::menu {

class menu_channels {
 public:
  // Registers `channel` under `id`, replacing an earlier registration.
  void add(const std::string& id, bridge::channels::channel channel) {
    std::optional<bridge::channels::channel> replaced;  // released after the lock
    std::lock_guard lock(mutex_);
    auto [slot, added] = channels_.try_emplace(id, channel);
    if (!added) {
      replaced.emplace(std::move(slot->second));
      slot->second = std::move(channel);
    }
  }

  [[nodiscard]] std::optional<bridge::channels::channel> find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto found = channels_.find(id);
    if (found == channels_.end()) return std::nullopt;
    return found->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, bridge::channels::channel> channels_;
};

}  // namespace korvandel::commands::menu
