#pragma once
// The updater's configuration object: what the shell's configuration holds under `updater`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"
#include "support/url.hpp"

namespace korvandel::updater {

enum class install_mode { basic_ui, quiet, passive };

// Installer settings for Windows builds; read and kept, not used on this platform.
struct windows_config {
  std::vector<std::string> installer_args;
  install_mode mode = install_mode::passive;
};

struct config {
  std::vector<url::url> endpoints;
  std::string pubkey;
  std::optional<windows_config> windows;
  bool dangerous_insecure_transport_protocol = false;
  // Kept as read; server certificates and host names are verified regardless.
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
};

// The reader alone: keys, types and defaults. Unknown keys are ignored.
result<config> parse_config(const nlohmann::json& value);

// The rule for every URL the updater fetches: https, unless `dangerousInsecureTransportProtocol`
// (`insecure_allowed`) is set. Fails with "The <what> must use a secure protocol like `https`.".
result<void> check_secure_transport(const url::url& target, std::string_view what, bool insecure_allowed);

// Every endpoint must use https unless `dangerousInsecureTransportProtocol` is set.
result<void> check_endpoints(const config& configuration);

// What initialisation of the updater runs: the reader, then the endpoint rule.
result<config> read_config(const nlohmann::json& value);

}  // namespace korvandel::updater
