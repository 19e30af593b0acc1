/*
 * Forwards the accessors to the shared app_state, so copies of a handle see the same tables,
 * platform and restart flag. An exit normally travels through the event loop; only when post
 * refuses the work does the calling thread clean up and end the process.
 */
#include "app/app_handle.hpp"

#include <cstdio>
#include <cstdlib>

#include "app/app_state.hpp"

namespace korvandel::app {

const configuration& app_handle::config() const { return state_->ctx.config; }
const package_info& app_handle::package() const { return state_->ctx.package; }
command_store& app_handle::commands() const { return state_->commands; }
window_registry& app_handle::windows() const { return state_->windows; }
resource_tables& app_handle::resources() const { return state_->resources; }
runtime& app_handle::worker_pool() const { return state_->pool; }
platform::platform& app_handle::platform() const { return *state_->native; }

const managed_state& app_handle::managed() const { return state_->managed; }

void app_handle::exit(int code) const {
  // The posted closure owns this copy, which keeps the state alive until the loop runs it.
  app_handle self = *this;
  if (platform().post([self, code] { raise_exit_request(self, code); })) return;
  // The loop is gone: clean up and end here (the failure record is discarded: no log sink).
  clean_up_before_exit(self);
  if (state_->restart_on_exit.load() && state_->relaunch) {
    state_->relaunch(self);
    // A relaunch ends with status 0 in place of the requested code.
    code = 0;
  }
  // _Exit runs no destructors or atexit handlers and may leave stdio buffers unwritten, hence the
  // flush first.
  std::fflush(nullptr);
  std::_Exit(code);
}

void app_handle::request_restart() const {
  // Stored before exit(), whose fallback path reads the flag.
  state_->restart_on_exit.store(true);
  exit(2147483647);
}

bool app_handle::restart_requested() const { return state_->restart_on_exit.load(); }

}  // namespace korvandel::app
