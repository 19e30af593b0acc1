#pragma once
// The global API scripts that a webview runs after the command sets' page scripts when
// the configuration enables it: they build window.__ORBEL__.
#include <string>
#include <vector>

namespace korvandel::bridge {

// In injection order: the core bundle (window.__ORBEL__ and its modules app, core, dpi,
// event, image, menu, mocks, path, tray, webview, webviewWindow, window), then the modules
// of clipboard-manager, notification, opener, process and updater.
[[nodiscard]] std::vector<std::string> global_api_scripts();

}  // namespace korvandel::bridge
