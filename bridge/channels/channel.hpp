#pragma once
// The native end of a channel: an ordered stream of messages from a running command to one
// page callback in one webview. Copies share one channel; when the last copy is gone the
// page gets the end marker, which carries the number of messages sent. Any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/command_set.hpp"
#include "bridge/channels/data_queue.hpp"
#include "support/expected.hpp"

namespace korvandel::bridge::channels {

class channel {
 public:
  // A channel to callback `id` of the page in `webview_label`. Large messages wait in `queue`.
  channel(const app::app_handle& app, std::string webview_label, std::uint32_t id, std::shared_ptr<data_queue> queue);

  [[nodiscard]] std::uint32_t id() const;
  [[nodiscard]] const std::string& webview_label() const;

  // Sends one message; JSON below 8192 bytes of text and bytes below 1024 travel inline, the
  // rest through the data queue. Fails when the script cannot be scheduled (the message is
  // then lost).
  result<void> send(const nlohmann::json& message) const;
  result<void> send_bytes(std::vector<std::uint8_t> bytes) const;

 private:
  struct state;
  std::shared_ptr<state> state_;
};

// Reads the channel argument `key` of a call. A missing key or a value that is not a string
// fails with the argument error; a string of the wrong form fails with the channel text
// alone.
result<channel> channel_argument(const app::call& call, std::string_view key, std::shared_ptr<data_queue> queue);

}  // namespace korvandel::bridge::channels
