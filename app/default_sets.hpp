#pragma once
// The command sets of this program. Each set's own module replaces its entry here as it
// lands; until then a set is registered under its name with what exists of it.
#include <vector>

#include "app/command_set.hpp"

namespace korvandel::app {

// The application's sets, built one by one (run() checks each build).
result<command_set> make_clipboard_manager_set();
result<command_set> make_opener_set();
result<command_set> make_notification_set();
result<command_set> make_process_set();
result<command_set> make_updater_set();

// The run routine's own sets, in registration order: path, event, window, webview, app,
// resources, image, menu.
std::vector<command_set> builtin_sets();
// The channel set, `__ORBEL_CHANNEL__`.
command_set channel_set();

}  // namespace korvandel::app
