#pragma once
// The state behind the application handle. Only the lifecycle code and the handle itself
// touch it directly.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/app_handle.hpp"
#include "app/command_store.hpp"
#include "app/context.hpp"
#include "app/managed_state.hpp"
#include "app/menu.hpp"
#include "app/page_recovery.hpp"
#include "app/resource_table.hpp"
#include "app/runtime.hpp"
#include "app/window_registry.hpp"
#include "platform/platform.hpp"

namespace korvandel::app {

// Lets another module add to every webview the shell creates (the bridge's schemes,
// message handler and scripts).
using webview_preparer = std::function<void(const app_handle& app, platform::webview_description& webview)>;
// Starts the application again after clean-up, when a restart was requested.
using relaunch_step = std::function<void(const app_handle& app)>;

struct app_state {
  context ctx;
  std::unique_ptr<platform::platform> native;
  command_store commands;
  window_registry windows;
  resource_tables resources;
  runtime pool;

  // Set before the loop runs and never replaced.
  managed_state managed;

  // The menu-id counter (app/menu.hpp): the next id for a menu object made without one.
  std::atomic<std::uint64_t> next_menu_id{1};
  // The menu bar installed at start-up, for the menu command set to adopt. Written before
  // the loop runs, read-only afterwards.
  std::optional<menu_bar> startup_menu;

  std::atomic<bool> restart_on_exit{false};
  std::atomic<bool> setup_done{false};
  std::vector<webview_preparer> webview_preparers;
  relaunch_step relaunch;
  // Failure pages and tries again of pages that could not be shown; made before the loop runs.
  std::unique_ptr<page_recovery> recovery;
  // A fault raised inside an event-loop callback: the loop stops, and the fault ends the
  // process (status 101) once the loop has returned.
  std::optional<std::string> loop_fault;
};

// Lifecycle steps the handle and the run routine share (lifecycle.cpp).
// Offers an exit request to the command sets' hooks and ends the loop unless one prevents it.
// Main thread.
void raise_exit_request(const app_handle& app, std::optional<int> code);
// Clears the resource tables: the application's, then every window's and webview's.
void clean_up_before_exit(const app_handle& app);

}  // namespace korvandel::app
