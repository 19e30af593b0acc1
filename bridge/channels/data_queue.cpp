/*
 * Holds queued message bodies by id until they are taken; one mutex guards both the entries and
 * the id counter.
 */
#include "bridge/channels/data_queue.hpp"

namespace korvandel::bridge::channels {

std::uint32_t data_queue::push(app::reply body) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  entries_.insert_or_assign(id, std::move(body));
  return id;
}

std::optional<app::reply> data_queue::take(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  // Moved out before the erase destroys the entry; a second take of the same id finds nothing.
  std::optional<app::reply> body(std::move(it->second));
  entries_.erase(it);
  return body;
}

std::size_t data_queue::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace korvandel::bridge::channels
