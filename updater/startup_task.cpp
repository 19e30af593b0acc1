#include "updater/startup_task.hpp"

#include <utility>

#include "app/runtime.hpp"
#include "bridge/events/emit.hpp"
#include "updater/app_updater.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"

namespace korvandel::updater {

startup_outcome run_startup_task(const app::app_handle& app, const startup_settings& settings) {
  updater_options options;
  options.executable_path = settings.executable_path;
  if (settings.os_name) options.os_name = *settings.os_name;
  if (settings.arch) options.arch = *settings.arch;
  auto obtained = updater_for(app, std::move(options));
  if (!obtained) return startup_outcome::no_updater;

  auto checked = check(*obtained);
  if (!checked) return startup_outcome::check_failed;
  if (!*checked) return startup_outcome::no_update;
  const update& record = **checked;
  const std::string version = record.version;

  // Nothing is written to disk before the archive's signature has verified.
  auto archive = download(
      record, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  if (!archive) return startup_outcome::download_failed;

  auto installed = install(record, archive->bytes(), privileged_runner_for(app));
  // The archive is released either way before anything else happens.
  { byte_buffer released = std::move(*archive); }
  if (!installed) return startup_outcome::install_failed;

  if (auto listeners = app.event_listeners()) {
    bridge::events::emit(app, *listeners, update_ready_event, nlohmann::json(version));
  }
  return startup_outcome::announced;
}

void spawn_startup_task(const app::app_handle& app, startup_settings settings) {
  app.worker_pool().spawn([app, settings = std::move(settings)] { (void)run_startup_task(app, settings); });
}

}  // namespace korvandel::updater
