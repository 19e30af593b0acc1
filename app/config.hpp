#pragma once
// The compiled-in configuration. It is generated at build time from config/config.json.in
// (the deployment values come from CMake cache variables), embedded in the program, and
// read once at start-up; nothing changes it afterwards.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/window_config.hpp"
#include "support/expected.hpp"
#include "support/semver.hpp"

namespace korvandel::app {

struct security_config {
  std::optional<std::string> csp, dev_csp;
  bool freeze_prototype = false;
  bool dangerous_disable_asset_csp_modification = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  std::string pattern = "brownfield";
  std::vector<std::string> capabilities;
  nlohmann::json headers;  // extra response headers; null: none
};

struct bundle_config {
  std::vector<std::string> icon;
  std::optional<std::string> publisher, copyright, category, short_description, long_description;
};

struct configuration {
  // Identity.
  std::string product_name;
  std::optional<std::string> main_binary_name;
  std::string version;
  std::string identifier;
  // Application settings.
  std::vector<window_config> windows;
  bool with_global_api = true;
  bool macos_private_api = false;
  security_config security;
  bundle_config bundle;
  // Each command set's configuration object, by set name (only `updater` has one).
  nlohmann::json plugins = nlohmann::json::object();
  // Deployment: the hosted origin, and for test and demo builds a PEM certificate trusted
  // for the origin's host (empty in a release build).
  std::string origin;
  std::string trusted_certificate_pem;

  // The configuration object of command set `name`, JSON null when it has none.
  [[nodiscard]] const nlohmann::json& plugin_config(std::string_view name) const;
};

// Reads a configuration document (the generated one, or one a test hands in).
result<configuration> read_configuration(const nlohmann::json& document);

// The configuration compiled into this program.
[[nodiscard]] std::string_view embedded_configuration_text();
[[nodiscard]] std::string_view embedded_trusted_certificate();

}  // namespace korvandel::app
