// Channels: the channel argument of a command and the channel fetch command's data id. The
// input is a line with the value of the fetch request's "Orbel-Channel-Id" header, then a
// page's JSON body whose `handler` member is read as the channel argument. Both are checked
// against the forms they are written in ("__CHANNEL__:" and an unsigned 32-bit decimal with
// one optional "+"). When the channel reads, the body's `message` member (bytes when it is
// an array of bytes) is sent on it: the script that delivers it must have the template's
// shape and carry the message unchanged, inline or through the data queue, and the end
// marker must follow when the channel is dropped.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "bridge/args/arguments.hpp"
#include "bridge/channels/channel.hpp"
#include "bridge/channels/channel_id.hpp"
#include "bridge/channels/channel_scripts.hpp"
#include "bridge/channels/data_queue.hpp"
#include "bridge/channels/fetch_command.hpp"
#include "tests/fuzz/fault.hpp"
#include "tests/fuzz/fuzz_app.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "tests/fuzz/page_call.hpp"
#include "tests/fuzz/script_shape.hpp"

namespace {

using namespace korvandel;
using namespace korvandel::bridge::channels;
using json = nlohmann::json;

// The decimal form, read here on its own terms.
std::optional<std::uint32_t> decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

std::optional<std::uint32_t> expected_channel(const json& body) {
  if (!body.is_object() || !body.contains("handler") || !body["handler"].is_string()) return std::nullopt;
  const auto& text = body["handler"].get_ref<const std::string&>();
  if (!text.starts_with(channel_prefix)) return std::nullopt;
  return decimal(std::string_view(text).substr(channel_prefix.size()));
}

bool plain(std::string_view value) {
  for (char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

result<app::reply> fetch(const std::shared_ptr<data_queue>& queue, const std::string& header) {
  auto commands = channel_command_set(queue);
  app::call call{fuzz::shared_app().handle, "main", "main", "fetch", json(nullptr), {{"Orbel-Channel-Id", header}}};
  return commands.find("fetch")->handler(call);
}

void check_fetch(std::string_view header) {
  auto queue = std::make_shared<data_queue>();
  for (int i = 0; i < 3; ++i) (void)queue->push(app::reply(json(i)));
  const auto answer = fetch(queue, std::string(header));
  const auto id = plain(header) ? decimal(header) : std::nullopt;
  const bool stored = id && *id < 3;
  if (static_cast<bool>(answer) != stored) fuzz::fault("the fetch command misread its data id", header);
  if (answer && std::get<json>(*answer) != json(*id)) fuzz::fault("the fetch command answered other data", header);
}

const std::string& only_script(const fuzz::fuzz_app& app, std::string_view body) {
  if (app.platform->scripts.size() != 1) fuzz::fault("one message did not make one script", body);
  return app.platform->scripts.front().second;
}

void expect_shape(const std::string& script, const std::string& reference, std::string_view body) {
  const auto shape = fuzz::script_shape(script);
  if (!shape || *shape != *fuzz::script_shape(reference))
    fuzz::fault("a channel script changed shape: " + script, body);
}

// Sends `message` and checks what reaches the page; the queue then holds nothing of it.
void send(const channel& on, const json& message, const std::shared_ptr<data_queue>& queue, std::string_view body) {
  const auto& app = fuzz::shared_app();
  app.forget();
  auto bytes = bridge::args::to_bytes(message);
  if (!(bytes ? on.send_bytes(*bytes) : on.send(message))) fuzz::fault("a channel could not send", body);
  const std::string& script = only_script(app, body);

  constexpr std::string_view data_id_at = "'Orbel-Channel-Id': '";
  if (const auto at = script.find(data_id_at);
      at != std::string::npos && script.starts_with("window.__ORBEL_INTERNALS__.invoke(")) {
    expect_shape(script, fetch_message_script(1, 1, 1), body);
    const std::string id =
        script.substr(at + data_id_at.size(), script.find('\'', at + data_id_at.size()) - at - data_id_at.size());
    auto fetched = fetch(queue, id);
    if (!fetched) fuzz::fault("queued channel data could not be fetched", body);
    const bool same = bytes ? std::get<app::bytes>(*fetched) == *bytes
                            : json::parse(std::get<app::written_json>(*fetched).text) == message;
    if (!same) fuzz::fault("queued channel data changed", body);
  } else if (bytes) {
    expect_shape(script, bytes_message_script(1, 1, {1}), body);
  } else {
    expect_shape(script, json_message_script(1, 1, "null"), body);
    const auto literal = fuzz::single_quoted_after(script, "JSON.parse('");
    const auto text = literal ? fuzz::read_single_quoted(*literal) : std::nullopt;
    if (!text || json::parse(*text, nullptr, false) != message) fuzz::fault("an inline message changed", body);
  }
  if (queue->size() != 0) fuzz::fault("channel data stayed queued", body);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = fuzz::fields_of(fuzz::text_of(data, size), '\n', 2);
  check_fetch(fields[0]);

  const auto& app = fuzz::shared_app();
  const auto call = fuzz::page_call(app.handle, "listen", fields[1]);
  if (!call) return 0;
  const auto& body = std::get<json>(call->body);
  const auto expected = expected_channel(body);
  auto queue = std::make_shared<data_queue>();
  std::optional<channel> held;
  {
    auto read = channel_argument(*call, "handler", queue);
    if (static_cast<bool>(read) != expected.has_value() || (read && read->id() != *expected)) {
      fuzz::fault("the channel argument was misread", fields[1]);
    }
    if (read) held.emplace(std::move(*read));
  }
  if (body.is_object() && body.contains("handler")) {
    auto converted = to_channel_id(body["handler"]);
    if (static_cast<bool>(converted) != expected.has_value() || (converted && *converted != *expected)) {
      fuzz::fault("a channel inside an argument was misread", fields[1]);
    }
  }
  if (held) {
    const std::uint32_t id = held->id();
    if (auto again = parse_channel_id(channel_string(id)); !again || *again != id) {
      fuzz::fault("a channel string does not read back", fields[1]);
    }
    const bool sends = body.contains("message");
    if (sends) send(*held, body["message"], queue, fields[1]);
    app.forget();
    held.reset();
    expect_shape(only_script(app, fields[1]), end_script(id, sends ? 1 : 0), fields[1]);
  }
  app.forget();
  return 0;
}
