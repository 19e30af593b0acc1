// Runs event commands and channels against the fake platform and prints, as JSON, the
// page scripts of the event set and the Channel class, each operation's result, and the
// scripts evaluated in the webviews, in order. The node tests run them in a page.
//
// Input on stdin: {"ops": [op, ...]} where an op is one of
//   {"command": "listen" | "unlisten" | "emit" | "emit_to", "webview": label, "body": {...}}
//   {"channel": id, "webview": label, "send": [{"json": value} | {"bytes": [n, ...]}, ...]}
// A channel op ends the channel after its messages.
#include <iostream>
#include <iterator>
#include <string>

#include "bridge/channels/channel.hpp"
#include "bridge/channels/channel_scripts.hpp"
#include "bridge/events/event_scripts.hpp"
#include "tests/unit/bridge/events/events_fixture.hpp"

int main() {
  using json = nlohmann::json;
  namespace channels = korvandel::bridge::channels;
  const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  const json request = json::parse(input, nullptr, false);
  if (request.is_discarded()) {
    std::cerr << "input is not JSON\n";
    return 2;
  }

  korvandel::testing::events_app app;
  json results = json::array();
  for (const auto& op : request.value("ops", json::array())) {
    const std::string webview = op.value("webview", "main");
    if (!app.state->windows.has_webview(webview)) app.add_webview(webview);
    if (op.contains("command")) {
      auto answer = app.event(op["command"].get<std::string>(), op.value("body", json::object()), webview);
      results.push_back(answer ? json{{"ok", std::get<json>(*answer)}} : json{{"error", answer.error().message}});
    } else if (op.contains("channel")) {
      channels::channel c(app.handle(), webview, op["channel"].get<std::uint32_t>(), app.queue);
      for (const auto& message : op.value("send", json::array())) {
        auto sent = message.contains("bytes") ? c.send_bytes(message["bytes"].get<std::vector<std::uint8_t>>())
                                              : c.send(message["json"]);
        if (!sent) results.push_back(json{{"error", sent.error().message}});
      }
      results.push_back(json{{"ok", nullptr}});
    }
  }

  json scripts = json::array();
  for (const auto& [webview, source] : app.scripts()) scripts.push_back({{"webview", webview}, {"source", source}});
  json out{{"pageScript", korvandel::commands::event::page_script()},
           {"channelClass", std::string(channels::channel_class_script())},
           {"results", results},
           {"scripts", scripts}};
  std::cout << out.dump() << "\n";
  return 0;
}
