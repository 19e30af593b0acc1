// Writes the global API scripts as the shell embeds them, so that the node tests run exactly
// those: {"globalApi": [the six scripts], "invokeKey", "scripts": [a webview's whole list
// with them in place]} (the list in the form page_scripts_dump writes, for harness.js).
// Options: --window LABEL, --webview LABEL.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/js/global_api.hpp"
#include "bridge/js/page_scripts.hpp"

int main(int argc, char** argv) {
  namespace bridge = korvandel::bridge;
  bridge::webview_script_options options;
  options.os_name = "linux";
  options.window_label = "main";
  options.webview_label = "main";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--window" && i + 1 < argc) {
      options.window_label = argv[++i];
    } else if (arg == "--webview" && i + 1 < argc) {
      options.webview_label = argv[++i];
    } else {
      std::cerr << "unknown argument " << arg << "\n";
      return 2;
    }
  }
  auto key = bridge::make_invoke_key();
  if (!key) {
    std::cerr << key.error().message << "\n";
    return 1;
  }
  options.invoke_transport = bridge::invoke_transport_script(options.os_name, *key);
  options.plugin_scripts = {{bridge::path_page_script()}};

  nlohmann::json out{{"invokeKey", *key}, {"globalApi", nlohmann::json::array()}, {"scripts", nlohmann::json::array()}};
  for (const auto& script : bridge::global_api_scripts()) {
    out["globalApi"].push_back(script);
    options.global_api_scripts.push_back({script, true});
  }
  for (const auto& script : bridge::webview_scripts(options)) {
    out["scripts"].push_back({{"source", script.source}, {"mainFrameOnly", script.main_frame_only}});
  }
  std::cout << out.dump() << "\n";
  return 0;
}
