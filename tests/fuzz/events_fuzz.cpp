// Event names and targets, through the event set's commands. The input is up to 16 lines,
// each a command (listen, unlisten, emit, emit_to) and, after one space, its JSON body as a
// page sends it; they run in order from webview "main" against one listener registry. What
// reaches the page is checked: every listen and emit script keeps its template's shape, its
// event name literal reads back as the name, a listener's target reads back as the target
// and an emitted payload as the payload; a plain emit reaches exactly the listeners of the
// name that are registered and not removed, and emit_to none other.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bridge/events/event_scripts.hpp"
#include "bridge/events/event_target.hpp"
#include "bridge/events/registry.hpp"
#include "commands/event/event_set.hpp"
#include "tests/fuzz/fault.hpp"
#include "tests/fuzz/fuzz_app.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "tests/fuzz/page_call.hpp"
#include "tests/fuzz/script_shape.hpp"

namespace {

using namespace korvandel;
using namespace korvandel::bridge::events;
using json = nlohmann::json;

constexpr std::size_t most_lines = 16;

// The listeners the page should have, by event name.
using live_listeners = std::map<std::string, std::set<std::uint32_t>>;

// The text between the first `open` and the last `close`, which the values put in between
// cannot hide.
std::string_view between(std::string_view text, std::string_view open, std::string_view close) {
  const auto start = text.find(open);
  const auto end = text.rfind(close);
  if (start == std::string_view::npos || end == std::string_view::npos || end < start + open.size()) return {};
  return text.substr(start + open.size(), end - start - open.size());
}

void expect_shape(std::string_view script, const std::string& reference, std::string_view input) {
  const auto shape = fuzz::script_shape(script);
  if (!shape || *shape != *fuzz::script_shape(reference)) {
    fuzz::fault("an event script changed shape: " + std::string(script), input);
  }
}

// The literal after `opening` in `script` must read as `name`.
void expect_name(std::string_view script, std::string_view opening, const std::string& name, std::string_view input) {
  const auto literal = fuzz::single_quoted_after(script, opening);
  const auto read = literal ? fuzz::read_single_quoted(*literal) : std::nullopt;
  if (!read || *read != name) fuzz::fault("an event name did not reach the page as itself", input);
}

void check_listen(const std::string& script, const json& body, std::string_view input) {
  const auto target = to_event_target(body["target"]);
  auto reference_target = *target;
  if (reference_target.has_label()) reference_target.label = "l";
  expect_shape(script, listen_script("e", 1, reference_target, 1), input);
  expect_name(script, "listeners['", body["event"].get<std::string>(), input);
  const auto written = json::parse(between(script, "{ value: { target: ", ", handlerId: "), nullptr, false);
  const auto read = to_event_target(written);
  if (!read || *read != *target) fuzz::fault("a listener's target did not reach the page as itself", input);
}

// The emit scripts recorded, each checked; the ids they address, by event name.
void check_emit(const std::vector<std::pair<std::string, std::string>>& scripts, const json& body,
                const live_listeners& live, bool to_everyone, std::string_view input) {
  const std::string name = body["event"].get<std::string>();
  const json payload = body.contains("payload") ? body["payload"] : json(nullptr);
  std::set<std::uint32_t> reached;
  for (const auto& [webview, script] : scripts) {
    if (webview != "main") fuzz::fault("an emit reached a webview without listeners", input);
    // The ids may be none: the page is told of the event all the same (and calls nobody).
    const auto list = between(script, "') }, [", "]); }");
    const auto ids = json::parse("[" + std::string(list.substr(list.rfind('[') + 1)) + "]", nullptr, false);
    if (!ids.is_array()) fuzz::fault("an emit script has no list of ids: " + script, input);
    expect_shape(script, emit_script("e", "null", ids.empty() ? std::vector<std::uint32_t>{} : std::vector{1u}), input);
    expect_name(script, "event: '", name, input);
    const auto payload_literal = fuzz::single_quoted_after(script, "payload: JSON.parse('");
    const auto payload_text = payload_literal ? fuzz::read_single_quoted(*payload_literal) : std::nullopt;
    if (!payload_text || json::parse(*payload_text, nullptr, false) != payload) {
      fuzz::fault("a payload did not reach the page as itself", input);
    }
    for (const auto& id : ids) reached.insert(id.get<std::uint32_t>());
  }
  const auto found = live.find(name);
  const std::set<std::uint32_t> listening = found == live.end() ? std::set<std::uint32_t>{} : found->second;
  const bool subset = std::includes(listening.begin(), listening.end(), reached.begin(), reached.end());
  if (!subset || (to_everyone && reached != listening)) fuzz::fault("an emit reached the wrong listeners", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = fuzz::text_of(data, size);
  const auto& app = fuzz::shared_app();
  const auto set = commands::event::command_set(std::make_shared<registry>());
  live_listeners live;

  std::string_view rest = input;
  for (std::size_t line = 0; line < most_lines && !rest.empty(); ++line) {
    const auto parts = fuzz::fields_of(rest, '\n', 2);
    rest = parts[1];
    const auto words = fuzz::fields_of(parts[0], ' ', 2);
    const std::string command(words[0]);
    const auto* handler = set.find(command);
    if (handler == nullptr) continue;
    auto call = fuzz::page_call(app.handle, command, words[1]);
    if (!call) continue;
    app.forget();
    auto answer = handler->handler(*call);
    const auto scripts = app.platform->scripts;
    app.forget();
    if (!answer) {
      if (!scripts.empty()) fuzz::fault("a refused command reached the page", input);
      continue;
    }
    const auto& body = std::get<json>(call->body);
    if (command == "listen") {
      if (scripts.size() != 1) fuzz::fault("a listen did not make one script", input);
      check_listen(scripts.front().second, body, input);
      live[body["event"].get<std::string>()].insert(std::get<json>(*answer).get<std::uint32_t>());
    } else if (command == "unlisten") {
      live[body["event"].get<std::string>()].erase(body["eventId"].get<std::uint32_t>());
    } else {
      check_emit(scripts, body, live, command == "emit", input);
    }
  }
  return 0;
}
