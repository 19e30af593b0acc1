// Writes a webview's filled script list as JSON, so the node tests run exactly what the
// shell installs. Options: --os NAME, --key KEY (a fresh one when absent), --window LABEL,
// --webview LABEL, --zoom-hotkeys, --freeze-prototype, --https-scheme.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/js/page_scripts.hpp"

int main(int argc, char** argv) {
  namespace bridge = korvandel::bridge;
  bridge::webview_script_options options;
  options.os_name = "linux";
  options.window_label = "main";
  options.webview_label = "main";
  std::string key;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--os" && has_value) {
      options.os_name = argv[++i];
    } else if (arg == "--key" && has_value) {
      key = argv[++i];
    } else if (arg == "--window" && has_value) {
      options.window_label = argv[++i];
    } else if (arg == "--webview" && has_value) {
      options.webview_label = argv[++i];
    } else if (arg == "--zoom-hotkeys") {
      options.zoom_hotkeys_enabled = true;
    } else if (arg == "--freeze-prototype") {
      options.freeze_prototype = true;
    } else if (arg == "--https-scheme") {
      options.use_https_scheme = true;
    } else {
      std::cerr << "unknown argument " << arg << "\n";
      return 2;
    }
  }
  if (key.empty()) {
    auto made = bridge::make_invoke_key();
    if (!made) {
      std::cerr << made.error().message << "\n";
      return 1;
    }
    key = *made;
  }
  options.invoke_transport = bridge::invoke_transport_script(options.os_name, key);
  // The command sets that contribute page scripts from this library, in registration order.
  options.plugin_scripts = {
      {bridge::path_page_script()}, {bridge::drag_region_page_script(options.os_name)}, {bridge::print_page_script()}};

  nlohmann::json out{{"invokeKey", key}, {"scripts", nlohmann::json::array()}};
  for (const auto& script : bridge::webview_scripts(options)) {
    out["scripts"].push_back({{"source", script.source}, {"mainFrameOnly", script.main_frame_only}});
  }
  std::cout << out.dump() << "\n";
  return 0;
}
