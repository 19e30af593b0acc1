#pragma once
// The start-up update task: once per launch, in the background, clear up after an
// installation an earlier run did not finish, then ask for a newer release; when one is
// offered, download and verify it, install it over the bundle on disk and announce it (the
// shell tells the pages with the event "update-ready", the version as payload). Every failure
// ends the task silently; it never relaunches the application.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "updater/app_updater.hpp"

namespace korvandel::updater {

// The event that tells the pages of a ready update.
inline constexpr const char* update_ready_event = "update-ready";

// Tells whoever listens that `version` is installed and runs after a relaunch.
using announce_ready = std::function<void(const app::app_handle& app, const std::string& version)>;

// Stand-ins for the running executable and this build's platform names (tests).
using startup_settings = stand_ins;

// Where a run of the task ended.
enum class startup_outcome { no_updater, check_failed, no_update, download_failed, install_failed, announced };

// Runs the task to its end on the calling thread, which it blocks while it downloads and
// installs (the main thread must stay free: the administrator path posts work to it).
startup_outcome run_startup_task(const app::app_handle& app, const announce_ready& announce,
                                 const startup_settings& settings);

// Starts the task on the application's worker pool and returns at once; nobody waits for it,
// and it is abandoned when the process ends. The shell calls this once per launch, when the
// first page has loaded.
// The task keeps the application alive only while it runs, and never ends the application
// on a worker of the application's own pool (that pool would have to join itself).
void spawn_startup_task(const app::app_handle& app, announce_ready announce, startup_settings settings = {});

}  // namespace korvandel::updater
