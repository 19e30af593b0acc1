#pragma once
// The updater value: everything a check needs, built afresh for each use from the
// configuration object and the running program.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/expected.hpp"
#include "support/semver.hpp"
#include "support/url.hpp"
#include "updater/config.hpp"
#include "updater/log.hpp"
#include "updater/network.hpp"
#include "updater/update.hpp"

namespace korvandel::updater {

// This build's operating-system and processor names ("linux", "x86_64", ...).
[[nodiscard]] std::string default_os_name();
[[nodiscard]] std::string default_arch();

struct updater_options {
  config configuration;
  semver::version current_version;
  std::string os_name = default_os_name();
  std::string arch = default_arch();
  std::string bundle_type = "app";
  std::optional<std::string> target;  // replaces the operating-system name and the platform keys
  header_list headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<url::url> proxy;
  bool no_proxy = false;
  std::filesystem::path trusted_certificate;  // PEM added to the system store; empty for none
  main_thread_hook on_main_thread;
  log_sink log;
  // Stands in for the running executable's path (tests, tools); the starting
  // executable path is used when absent.
  std::optional<std::filesystem::path> executable_path;
};

struct updater {
  std::vector<url::url> endpoints;
  semver::version current_version;
  std::string pubkey;
  std::string os_name;
  std::string arch;
  std::string bundle_type;
  std::optional<std::string> target;
  std::optional<std::chrono::milliseconds> timeout;
  network_settings network;
  std::filesystem::path executable_path;
  std::filesystem::path bundle_path;
  main_thread_hook on_main_thread;
  log_sink log;
};

// Fails with "Updater does not have any endpoints set.", the executable path's I/O error,
// or "Failed to determine updater package extract path.".
result<updater> build_updater(updater_options options);

}  // namespace korvandel::updater
