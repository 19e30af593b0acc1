/*
 * Gathers the command sets that run() hands to the builder, adding page scripts or settings to a
 * module's own set where needed. The application sets pass through build_command_set and come back
 * as results, which application_sets unwraps; the built-in sets and the channel set are returned
 * as plain values. The listener registry and the data queue arrive as shared pointers that run()
 * also puts in managed state, so both sides work on the same objects.
 */
#include "shell/command_sets.hpp"

#include <string_view>

#include "app/run.hpp"
#include "bridge/channels/fetch_command.hpp"
#include "commands/event/event_set.hpp"
#include "bridge/js/page_scripts.hpp"
#include "commands/app/app_commands.hpp"
#include "commands/clipboard_manager/clipboard_manager.hpp"
#include "commands/image/image.hpp"
#include "commands/menu/menu_set.hpp"
#include "commands/notification/notification_set.hpp"
#include "commands/opener/opener_commands.hpp"
#include "commands/path/path_commands.hpp"
#include "commands/process/process_set.hpp"
#include "commands/resources/resources.hpp"
#include "commands/updater/updater_set.hpp"
#include "commands/webview/webview_set.hpp"
#include "commands/window/window_set.hpp"

namespace korvandel::shell {
namespace {

using app::command_set;

// The path set carries the page's `plugins.path` helpers with its commands.
command_set path_set() {
  command_set set = commands::path::command_set();
  set.scripts.push_back({bridge::path_page_script(), true});
  return set;
}

// The window set carries the drag-region script, the webview set the print override.
command_set window_set(std::string_view os_name) {
  command_set set = commands::window::command_set();
  set.scripts.push_back({bridge::drag_region_page_script(os_name), true});
  return set;
}

command_set webview_set() {
  command_set set = commands::webview::command_set();
  set.scripts.push_back({bridge::print_page_script(), true});
  return set;
}

}  // namespace

result<command_set> make_clipboard_manager_set() {
  return build_command_set(commands::clipboard_manager::command_set());
}

result<command_set> make_opener_set() {
  commands::opener::options settings;
  // The callback captures nothing and receives the platform on each call, so it does not depend on
  // this function's locals once settings is moved into the set.
  settings.launch_with = [](platform::platform& native, const std::string& application, const std::string& target) {
    return native.open_with_application(application, target);
  };
  return build_command_set(commands::opener::command_set(std::move(settings)));
}

result<command_set> make_notification_set() { return build_command_set(commands::notification::command_set()); }
result<command_set> make_process_set() { return build_command_set(commands::process::command_set()); }
result<command_set> make_updater_set() { return build_command_set(commands::updater::command_set()); }

std::vector<command_set> application_sets() {
  // Each set is unwrapped before the next is built, so a failed build ends start-up there and the
  // later factories do not run. The order of the calls is the registration order.
  std::vector<command_set> sets;
  sets.push_back(expect_valid_set(make_clipboard_manager_set()));
  sets.push_back(expect_valid_set(make_opener_set()));
  sets.push_back(expect_valid_set(make_notification_set()));
  sets.push_back(expect_valid_set(make_process_set()));
  sets.push_back(expect_valid_set(make_updater_set()));
  return sets;
}

std::vector<command_set> builtin_sets(std::shared_ptr<bridge::events::registry> listeners, std::string_view os_name) {
  std::vector<command_set> sets;
  sets.push_back(path_set());
  // The last use of listeners here, so it can be moved. The caller's own pointer still refers to
  // the same registry, through which run() emits the update event.
  sets.push_back(commands::event::command_set(std::move(listeners)));
  sets.push_back(window_set(os_name));
  sets.push_back(webview_set());
  sets.push_back(commands::app::command_set());
  sets.push_back(commands::resources::command_set());
  sets.push_back(commands::image::command_set());
  sets.push_back(commands::menu::command_set());
  return sets;
}

command_set channel_set(std::shared_ptr<bridge::channels::data_queue> queue) {
  return bridge::channels::channel_command_set(std::move(queue));
}

}  // namespace korvandel::shell
