#pragma once
// The start-up update task: once per launch, in the background, ask for a newer release;
// when one is offered, download and verify it, install it over the bundle on disk and tell
// the pages with the event "update-ready" (payload: the new version as a JSON string).
// Every failure ends the task silently; it never relaunches the application.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_handle.hpp"

namespace korvandel::updater {

inline constexpr const char* update_ready_event = "update-ready";

// "update-ready" goes through the application's event listener registry.
struct startup_settings {
  // Stand-ins for the running executable and this build's platform names (tests).
  std::optional<std::filesystem::path> executable_path;
  std::optional<std::string> os_name, arch;
};

// Where a run of the task ended.
enum class startup_outcome { no_updater, check_failed, no_update, download_failed, install_failed, announced };

// Runs the task to its end on the calling thread, which it blocks while it downloads and
// installs (the main thread must stay free: the administrator path posts work to it).
startup_outcome run_startup_task(const app::app_handle& app, const startup_settings& settings);

// Starts the task on the application's worker pool and returns at once; nobody waits for it,
// and it is abandoned when the process ends. The setup hook calls this once per launch.
void spawn_startup_task(const app::app_handle& app, startup_settings settings = {});

}  // namespace korvandel::updater
