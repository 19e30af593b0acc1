/*
 * Sends a command's messages to a page callback as scripts. Each message takes the next index from
 * state shared by all copies of the channel, then goes inline or, when large, into the data queue
 * with a script that makes the page fetch it. Releasing the last copy destroys the state, whose
 * destructor sends the end marker with the final index count.
 */
#include "bridge/channels/channel.hpp"

#include <atomic>

#include "bridge/args/arguments.hpp"
#include "bridge/channels/channel_id.hpp"
#include "bridge/channels/channel_scripts.hpp"
#include "bridge/events/script_delivery.hpp"
#include "support/json_fast.hpp"

namespace korvandel::bridge::channels {

struct channel::state {
  // Weak: a channel may be held by the application's own tables.
  std::weak_ptr<app::app_state> app;
  std::string webview_label;
  std::uint32_t id = 0;
  std::shared_ptr<data_queue> queue;
  std::atomic<std::uint32_t> next_index{0};

  state(const app::app_handle& handle, std::string label, std::uint32_t channel_id, std::shared_ptr<data_queue> q)
      : app(handle.state()), webview_label(std::move(label)), id(channel_id), queue(std::move(q)) {}
  // Not copyable, since each destroyed state sends an end marker and a copy would end the channel
  // early.
  state(const state&) = delete;
  state& operator=(const state&) = delete;

  ~state() {
    if (auto alive = app.lock()) {
      // Nobody is left to hear a failure here: the page simply gets no end marker.
      (void)events::deliver_script(app::app_handle(alive), webview_label, end_script(id, next_index.load()));
    }
  }

  result<void> deliver(std::string script, std::function<void()> on_late_failure = {}) const {
    // The locked pointer keeps the application state alive until the delivery call returns.
    auto alive = app.lock();
    if (!alive) return fail("the application has ended");
    return events::deliver_script(app::app_handle(alive), webview_label, std::move(script), std::move(on_late_failure));
  }

  result<void> deliver_queued(app::reply body, std::uint32_t index) const {
    // Queued before the script goes out, because the script carries the id the page fetches by.
    // The late-failure callback holds the queue and not this state, so a pending script does not
    // keep the channel open and delay its end marker.
    const std::uint32_t data_id = queue->push(std::move(body));
    // Data that the page will never fetch must not stay queued.
    auto sent = deliver(fetch_message_script(id, index, data_id), [q = queue, data_id] { (void)q->take(data_id); });
    // Taking an id that is already gone changes nothing, so it does not matter if the callback has
    // run too.
    if (!sent) (void)queue->take(data_id);
    return sent;
  }
};

channel::channel(const app::app_handle& app, std::string webview_label, std::uint32_t id,
                 std::shared_ptr<data_queue> queue)
    : state_(std::make_shared<state>(app, std::move(webview_label), id, std::move(queue))) {}

std::uint32_t channel::id() const { return state_->id; }
const std::string& channel::webview_label() const { return state_->webview_label; }

result<void> channel::send(const nlohmann::json& message) const {
  // Written once: a queued message is answered with this text when the page fetches it.
  std::string text = json_fast::dump_replacing_invalid(message);
  // Taken before delivery, so a failed send still uses up an index and is counted in the end
  // marker.
  const std::uint32_t index = state_->next_index.fetch_add(1);
  if (text.size() < inline_json_limit) return state_->deliver(json_message_script(state_->id, index, text));
  return state_->deliver_queued(app::reply(app::written_json{std::move(text)}), index);
}

result<void> channel::send_bytes(std::vector<std::uint8_t> bytes) const {
  const std::uint32_t index = state_->next_index.fetch_add(1);
  if (bytes.size() < inline_bytes_limit) return state_->deliver(bytes_message_script(state_->id, index, bytes));
  return state_->deliver_queued(app::reply(std::move(bytes)), index);
}

result<channel> channel_argument(const app::call& call, std::string_view key, std::shared_ptr<data_queue> queue) {
  auto text = args::required<std::string>(call, key, args::to_string);
  if (!text) return forward_error(text);
  auto id = parse_channel_id(*text);
  if (!id) return forward_error(id);
  return channel(call.app, call.webview_label, *id, std::move(queue));
}

}  // namespace korvandel::bridge::channels
