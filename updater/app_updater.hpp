#pragma once
// The updater of the running application: built afresh, for each use, from the configuration
// object under `updater`, the package version, the running executable and the application's
// event loop.
#include <filesystem>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "support/expected.hpp"
#include "updater/install.hpp"
#include "updater/updater.hpp"

namespace korvandel::updater {

// What tests put in place of the running executable and this build's platform names.
struct stand_ins {
  std::optional<std::filesystem::path> executable_path;
  std::optional<std::string> os_name, arch;
};

// Puts the stand-ins that are given into `options`.
void apply(const stand_ins& given, updater_options& options);

// Builds the updater for `app`. `options` carries what the caller chooses (headers, time-out,
// proxy, target; the executable path and platform names in tests); the configuration, the
// current version, the trusted certificate of test builds and the main-thread hook come from
// the application. Fails with the configuration reader's error or the updater's own.
result<updater> updater_for(const app::app_handle& app, updater_options options = {});

// Posts a job to the application's event loop; fails when the loop is gone.
[[nodiscard]] main_thread_hook main_thread_hook_for(const app::app_handle& app);

// Runs the administrator-rights shell command through the platform (on the main thread,
// where the installation posts it).
[[nodiscard]] privileged_runner privileged_runner_for(const app::app_handle& app);

}  // namespace korvandel::updater
