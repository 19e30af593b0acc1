#pragma once
// An application on the fake platform with one window and webview "main", the event
// command set and the channel fetch set, for calling handlers directly.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_state.hpp"
#include "bridge/channels/data_queue.hpp"
#include "bridge/channels/fetch_command.hpp"
#include "commands/event/event_set.hpp"
#include "bridge/events/registry.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace korvandel::testing {

// A fake whose webviews in `gone` cannot take scripts any more.
class events_platform : public fake_platform {
 public:
  std::set<std::string> gone;

  result<void> evaluate_script(const std::string& label, const std::string& source) override {
    if (gone.count(label)) return fail("webview `" + label + "` not found");
    return fake_platform::evaluate_script(label, source);
  }
};

struct events_app {
  std::shared_ptr<app::app_state> state = std::make_shared<app::app_state>();
  events_platform* native = nullptr;
  std::shared_ptr<bridge::events::registry> listeners = std::make_shared<bridge::events::registry>();
  std::shared_ptr<bridge::channels::data_queue> queue = std::make_shared<bridge::channels::data_queue>();
  app::command_set events = commands::event::command_set(listeners);
  app::command_set fetches = bridge::channels::channel_command_set(queue);

  events_app() {
    auto owned = std::make_unique<events_platform>();
    native = owned.get();
    state->native = std::move(owned);
    add_webview("main");
  }

  [[nodiscard]] app::app_handle handle() const { return app::app_handle(state); }

  void add_webview(const std::string& label) {
    (void)state->windows.add_window(label);
    (void)state->windows.add_webview(label, label);
  }

  [[nodiscard]] app::call make_call(std::string command, app::payload body, std::string webview = "main",
                                    std::vector<std::pair<std::string, std::string>> headers = {}) const {
    return app::call{handle(), webview, webview, std::move(command), std::move(body), std::move(headers)};
  }

  // Runs a command of the event set from `webview`.
  result<app::reply> event(const std::string& command, nlohmann::json body, const std::string& webview = "main") {
    return events.find(command)->handler(make_call(command, std::move(body), webview));
  }

  // Runs the channel fetch command with the given headers.
  result<app::reply> fetch(std::vector<std::pair<std::string, std::string>> headers) {
    return fetches.find("fetch")->handler(make_call("fetch", nlohmann::json::object(), "main", std::move(headers)));
  }

  [[nodiscard]] std::vector<std::pair<std::string, std::string>>& scripts() const { return native->scripts; }
};

}  // namespace korvandel::testing
