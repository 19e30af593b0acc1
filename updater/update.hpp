#pragma once
// The update record: what a check that found a newer release hands to the download and
// the installation.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"
#include "support/rfc3339.hpp"
#include "support/url.hpp"
#include "updater/log.hpp"
#include "updater/network.hpp"

namespace korvandel::updater {

// Runs a job on the main thread: posts it and returns at once; fails when the event loop
// cannot take it.
using main_thread_job = std::function<void()>;
using main_thread_hook = std::function<result<void>(main_thread_job)>;

struct update {
  std::string version;          // canonical text of the offered version, no leading "v"
  std::string current_version;  // canonical text of the running version
  std::optional<std::string> notes;
  std::optional<rfc3339::date_time> date;
  std::string target;  // the target override, or the operating-system name
  url::url download_url;
  std::string signature;  // base64 of the minisign signature file
  nlohmann::json raw_json;
  network_settings network;
  std::optional<std::chrono::milliseconds> timeout;  // a check leaves it absent
  std::string pubkey;
  std::filesystem::path bundle_path;
  std::filesystem::path executable_path;  // the running executable; an install checks the bundle is its own
  main_thread_hook on_main_thread;
  log_sink log;
};

}  // namespace korvandel::updater
