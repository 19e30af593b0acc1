#pragma once
// The channel data queue: message bodies too large to send inline wait here under a data
// id until the page fetches them. Data ids come from one counter per launch. One lock.
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "app/command_set.hpp"

namespace korvandel::bridge::channels {

class data_queue {
 public:
  data_queue() = default;
  data_queue(const data_queue&) = delete;
  data_queue& operator=(const data_queue&) = delete;

  // Stores `body` (JSON or bytes) and answers its data id.
  [[nodiscard]] std::uint32_t push(app::reply body);
  // Removes and answers the body stored under `id`; nullopt when there is none.
  [[nodiscard]] std::optional<app::reply> take(std::uint32_t id);
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::uint32_t next_id_ = 0;
  std::unordered_map<std::uint32_t, app::reply> entries_;
};

}  // namespace korvandel::bridge::channels
