#pragma once
// The bridge's page scripts, filled for this launch and ordered for one webview.
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::bridge {

// The command that fetches queued channel data; its requests always take the custom scheme.
inline constexpr std::string_view fetch_channel_data_command = "plugin:__ORBEL_CHANNEL__|fetch";

// A new invoke key: 16 bytes from the system's random source written as 20 characters of
// Z85. Fails when the random source does.
result<std::string> make_invoke_key();

// What a launch makes once and shares between all its webviews.
struct launch_scripts {
  std::string invoke_key;
  std::string invoke_transport;  // the transport script, the only place the page sees the key
};

// Draws the launch's invoke key and renders the transport script for the host system
// `os_name` ("linux", "macos", ...).
result<launch_scripts> make_launch_scripts(std::string_view os_name);

// The transport script filled with the os name and the given invoke key.
[[nodiscard]] std::string invoke_transport_script(std::string_view os_name, std::string_view invoke_key);

// One entry of a webview's script list, injected at document start.
struct user_script {
  std::string source;
  bool main_frame_only = true;

  friend bool operator==(const user_script&, const user_script&) = default;
};

// Page scripts that command sets contribute (each is wrapped into its own function when the
// list is built): path separators for the path set, drag regions for the window set, the
// print override for the webview set.
[[nodiscard]] std::string path_page_script();
[[nodiscard]] std::string drag_region_page_script(std::string_view os_name);
[[nodiscard]] std::string print_page_script();

struct webview_script_options {
  std::string os_name;            // "linux", "macos", ...
  bool use_https_scheme = false;  // the application's own scheme is served in its https form
  bool freeze_prototype = false;  // freeze Object.prototype before any page script runs
  std::string invoke_transport;   // launch_scripts::invoke_transport
  std::string window_label;
  std::string webview_label;
  // The command sets' page scripts in registration order; each source is wrapped into its
  // own function here, the flag is kept.
  std::vector<user_script> plugin_scripts;
  std::vector<user_script> global_api_scripts;      // the global API bundle, then its per-set modules
  std::vector<user_script> initialization_scripts;  // the webview's own configured scripts
  bool zoom_hotkeys_enabled = false;
  // The script that defines window.ipc on top of the native message handler. It leaves an
  // existing window.ipc alone, so a webview layer that defines one itself may keep it.
  bool message_channel_script = true;
};

// The ordered script list of one webview: message channel, bootstrap, invoke transport,
// metadata, bridge init (prototype freeze, pattern, dispatch, core, event dispatch), the
// command sets' page scripts, the global API scripts, the webview's own scripts and the
// zoom hotkeys. The bridge's own entries run in the main frame only.
[[nodiscard]] std::vector<user_script> webview_scripts(const webview_script_options& options);

}  // namespace korvandel::bridge
