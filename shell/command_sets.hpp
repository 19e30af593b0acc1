#pragma once
// Every command set of the program, in one place. A set whose module has not landed yet is
// registered under its name, empty, so that the order and the names stay those of the
// finished program; replace its factory here when its module lands.
#include <memory>
#include <string_view>
#include <vector>

#include "app/command_set.hpp"

namespace korvandel::bridge::events {
class registry;
}
namespace korvandel::bridge::channels {
class data_queue;
}

namespace korvandel::shell {

using app::command_set;

// The application's sets, built one by one (each build is checked by run()).
result<command_set> make_clipboard_manager_set();
result<command_set> make_opener_set();
result<command_set> make_notification_set();
result<command_set> make_process_set();
result<command_set> make_updater_set();

// The five application sets in registration order: clipboard-manager, opener,
// notification, process, updater. A failed build stops start-up ("valid plugin: ...").
[[nodiscard]] std::vector<command_set> application_sets();

// The run routine's own sets, in registration order: path, event, window, webview, app,
// resources, image, menu. The event set shares `listeners` with the rest of the shell;
// `os_name` fills the window set's drag-region script.
[[nodiscard]] std::vector<command_set> builtin_sets(std::shared_ptr<bridge::events::registry> listeners,
                                                    std::string_view os_name);

// The channel set, `__ORBEL_CHANNEL__`, serving `queue`.
[[nodiscard]] command_set channel_set(std::shared_ptr<bridge::channels::data_queue> queue);

}  // namespace korvandel::shell
