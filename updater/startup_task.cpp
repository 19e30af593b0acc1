#include "updater/startup_task.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <memory>
#include <thread>
#include <utility>

#include "app/runtime.hpp"
#include "updater/app_updater.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"
#include "updater/install_leftovers.hpp"

namespace korvandel::updater {

startup_outcome run_startup_task(const app::app_handle& app, const announce_ready& announce,
                                 const startup_settings& settings) {
  updater_options options;
  apply(settings, options);
  auto obtained = updater_for(app, std::move(options));
  if (!obtained) return startup_outcome::no_updater;
  // An installation that an earlier run did not finish may have left the bundle aside.
  remove_interrupted_install_leftovers(obtained->bundle_path);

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

  if (announce) announce(app, version);
  return startup_outcome::announced;
}

namespace {

// The task's work is one burst (TLS set-up, the responses, perhaps a whole archive) on a
// worker whose heap arena keeps what it freed; that memory goes back to the system at once.
void hand_back_freed_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// Drops a handle to the application away from the worker pool: when it is the last one, the
// application, and with it the pool, ends on a thread of its own instead of on a worker that
// the pool would then wait for.
void release_off_the_pool(std::shared_ptr<app::app_state> state) {
  std::thread([held = std::move(state)]() mutable { held.reset(); }).detach();
}

}  // namespace

void spawn_startup_task(const app::app_handle& app, announce_ready announce, startup_settings settings) {
  std::weak_ptr<app::app_state> weak = app.state();
  app.worker_pool().spawn([weak = std::move(weak), announce = std::move(announce), settings = std::move(settings)] {
    auto state = weak.lock();
    if (!state) return;  // the application ended before the task began
    (void)run_startup_task(app::app_handle(state), announce, settings);
    hand_back_freed_memory();
    release_off_the_pool(std::move(state));
  });
}

}  // namespace korvandel::updater
