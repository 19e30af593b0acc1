#pragma once
// The menu-channel table: for a menu id, the channel on which activations of that item are
// reported to the page. A registration lasts as long as the token that add() answers, which
// the menu object holds: once the object is gone (closed, and in no menu), so is its channel,
// and the page gets the channel's end. Any thread; one lock, held only to read or change the
// table.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "bridge/channels/channel.hpp"

namespace korvandel::commands::menu {

class menu_channels {
 public:
  // Registers `channel` under `id`, replacing an earlier registration, until the answered
  // token is released.
  std::shared_ptr<void> add(const std::string& id, bridge::channels::channel channel) {
    auto token = std::make_shared<registration>(table_, id);
    std::optional<bridge::channels::channel> replaced;  // released after the lock
    std::lock_guard lock(table_->mutex);
    auto [slot, added] = table_->channels.try_emplace(id, entry{channel, token.get()});
    if (!added) {
      replaced.emplace(std::move(slot->second.channel));
      slot->second = entry{std::move(channel), token.get()};
    }
    return token;
  }

  [[nodiscard]] std::optional<bridge::channels::channel> find(const std::string& id) const {
    std::lock_guard lock(table_->mutex);
    const auto found = table_->channels.find(id);
    if (found == table_->channels.end()) return std::nullopt;
    return found->second.channel;
  }

 private:
  struct registration;
  struct entry {
    bridge::channels::channel channel;
    const registration* owner;  // the token that keeps it registered
  };
  struct table {
    std::mutex mutex;
    std::map<std::string, entry> channels;
  };
  // Removes its entry when released, unless a later registration has replaced it.
  struct registration {
    registration(const std::shared_ptr<table>& of, std::string menu_id) : owner_table(of), id(std::move(menu_id)) {}
    registration(const registration&) = delete;
    registration& operator=(const registration&) = delete;
    ~registration() {
      auto alive = owner_table.lock();
      if (!alive) return;
      std::optional<bridge::channels::channel> released;  // after the lock
      std::lock_guard lock(alive->mutex);
      auto found = alive->channels.find(id);
      if (found == alive->channels.end() || found->second.owner != this) return;
      released.emplace(std::move(found->second.channel));
      alive->channels.erase(found);
    }
    std::weak_ptr<table> owner_table;
    std::string id;
  };

  std::shared_ptr<table> table_ = std::make_shared<table>();
};

}  // namespace korvandel::commands::menu
