#pragma once
// Windows made from window entries: the main window and its webview at start-up, and the
// same path for windows that pages ask for later.
#include <vector>

#include "app/app_state.hpp"
#include "app/window_config.hpp"

namespace korvandel::app {

// The descriptions the platform receives for an entry.
[[nodiscard]] platform::window_description describe_window(const window_config& entry);
result<platform::webview_description> describe_webview(const window_config& entry);

// Creates the window and then its webview (label = the entry's label) and records both in
// the window and webview tables. A label already in use is refused.
result<void> create_window(const app_handle& app, const window_config& entry,
                           const std::vector<webview_preparer>& preparers);

}  // namespace korvandel::app
