/*
 * Offers an exit request to the command sets' hooks before quitting the platform loop; a request
 * without a code quits with 0.
 */
#include "app/app_state.hpp"

namespace korvandel::app {

void raise_exit_request(const app_handle& app, std::optional<int> code) {
  run_event event{run_event::kind::exit_requested, code, {}, {}};
  app_handle hooks = app;
  app.commands().dispatch_event(hooks, event);
  if (event.prevention.take()) return;
  app.platform().quit(code.value_or(0));
}

void clean_up_before_exit(const app_handle& app) { app.resources().clear_all(); }

}  // namespace korvandel::app
