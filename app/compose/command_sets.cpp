/*
 * Assembles the command sets that the shell registers. Many are only a name, some add a page
 * script, and the updater adds a setup step that checks its configuration. The make functions pass
 * their set through build_command_set, which refuses empty and reserved names, and
 * application_sets unwraps those results with expect_valid_plugin. The built-in and channel sets
 * are returned without that check here.
 */
#include "app/compose/command_sets.hpp"

#include <cctype>
#include <string_view>

#include "app/run.hpp"
#include "bridge/channels/fetch_command.hpp"
#include "bridge/events/event_commands.hpp"
#include "bridge/js/page_scripts.hpp"

namespace korvandel::app {
namespace {

// A set that exists by name only: its module has not landed yet.
command_set named(std::string name) {
  command_set set;
  set.name = std::move(name);
  return set;
}

// A placeholder set that already brings its page script.
command_set named_with_script(std::string name, std::string script) {
  command_set set = named(std::move(name));
  // The second value is main_frame_only, so the script is meant for the main frame and not for
  // nested frames.
  set.scripts.push_back({std::move(script), true});
  return set;
}

bool starts_with_https(std::string_view url) {
  constexpr std::string_view prefix = "https://";
  if (url.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The cast is needed because std::tolower is undefined for negative values, which a plain char
    // can hold.
    if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

result<command_set> make_clipboard_manager_set() { return build_command_set(named("clipboard-manager")); }
result<command_set> make_opener_set() { return build_command_set(named("opener")); }
result<command_set> make_notification_set() { return build_command_set(named("notification")); }
result<command_set> make_process_set() { return build_command_set(named("process")); }

result<command_set> make_updater_set() {
  command_set set = named("updater");
  // Until the updater's configuration reader is wired in, only the rule that matters for
  // start-up is checked here: every endpoint is an https URL.
  set.setup = [](app_handle&, const nlohmann::json& config) -> result<void> {
    // A missing configuration, an object without `endpoints` and an empty array all count as
    // success; only a wrong type or a non-https entry stops initialisation.
    if (config.is_null()) return {};
    if (!config.is_object()) return fail("invalid type: expected the updater configuration object");
    auto endpoints = config.find("endpoints");
    if (endpoints == config.end()) return {};
    if (!endpoints->is_array()) return fail("invalid type for `endpoints`: expected an array of URLs");
    for (const auto& endpoint : *endpoints) {
      // The type is tested first because get<std::string>() throws on a value that is not a
      // string.
      if (!endpoint.is_string() || !starts_with_https(endpoint.get<std::string>())) {
        return fail("The configured updater endpoint must use the `https` protocol.");
      }
    }
    return {};
  };
  return build_command_set(std::move(set));
}

std::vector<command_set> application_sets() {
  std::vector<command_set> sets;
  sets.push_back(expect_valid_plugin(make_clipboard_manager_set()));
  sets.push_back(expect_valid_plugin(make_opener_set()));
  sets.push_back(expect_valid_plugin(make_notification_set()));
  sets.push_back(expect_valid_plugin(make_process_set()));
  sets.push_back(expect_valid_plugin(make_updater_set()));
  return sets;
}

std::vector<command_set> builtin_sets(std::shared_ptr<bridge::events::registry> listeners, std::string_view os_name) {
  std::vector<command_set> sets;
  // Page scripts are collected in store order, so when the sets are added in this order the path
  // script comes before the window script, and that before the webview script.
  sets.push_back(named_with_script("path", bridge::path_page_script()));
  sets.push_back(bridge::events::event_command_set(std::move(listeners)));
  sets.push_back(named_with_script("window", bridge::drag_region_page_script(os_name)));
  sets.push_back(named_with_script("webview", bridge::print_page_script()));
  // These sets hold no commands, so find() returns null for any command name.
  for (const char* name : {"app", "resources", "image", "menu"}) sets.push_back(named(name));
  return sets;
}

command_set channel_set(std::shared_ptr<bridge::channels::data_queue> queue) {
  return bridge::channels::channel_command_set(std::move(queue));
}

}  // namespace korvandel::app
