#pragma once
// Start-up and the run routine.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "app/command_set.hpp"
#include "app/context.hpp"
#include "platform/platform.hpp"

namespace korvandel::app {

// Called once on the main thread after the configured windows exist.
using setup_hook = std::function<result<void>(app_handle& app)>;
// Called once on the main thread when the first page has finished loading (or failed to):
// what the first page does not need waits for it. When setup creates no window, it is called
// right after the setup hook; a page still loading after 15 s is waited for no longer.
using first_load_hook = std::function<void(app_handle& app)>;

// What run() assembles before the event loop starts.
struct builder {
  std::vector<command_set> sets;  // the application's command sets, in order
  // The run routine's own sets, registered (and each initialised) after the menu:
  // path, event, window, webview, app, resources, image, menu.
  std::vector<command_set> builtin_sets;
  // The channel set `__ORBEL_CHANNEL__`, registered after the shared state is stored.
  std::optional<command_set> channel_set;
  // State of the layers above that the run routine stores in the application before the
  // command sets are registered (the event listeners, the channel data queue).
  managed_state managed;
  setup_hook setup;
  first_load_hook after_first_load;
  std::vector<webview_preparer> webview_preparers;
  relaunch_step relaunch;

  builder& add_set(command_set set) {
    sets.push_back(std::move(set));
    return *this;
  }
};

// Writes "<message>: <reason>" and a line feed to standard error and ends the process
// with status 101.
[[noreturn]] void fatal(std::string_view message, std::string_view reason);

// The set, or the fatal "valid plugin" stop when its build failed.
command_set expect_valid_set(result<command_set> built);

// The run routine: builds the application on `native` and runs its event loop. Returns the
// process's exit status, or the error that stopped start-up before the loop ran. A fault
// inside the loop (the setup sequence failing) ends the process with status 101. The
// context's managed state and the builder's become the application's.
result<int> run_application(builder b, context ctx, std::unique_ptr<platform::platform> native);

using context_factory = std::function<result<context>()>;

// Runs the application with the given builder on the given platform: the context thread
// (which calls `make`), the run routine and every fatal stop. Never returns.
[[noreturn]] void run_with(builder b, std::unique_ptr<platform::platform> native, context_factory make);

// The program itself is assembled above every other layer, in shell/.

}  // namespace korvandel::app
