#pragma once
// The application handle: a cheap, cloneable handle to the running shell. Everything that
// needs the shell reaches it through this handle: the configuration, the window and webview
// tables, the command-set store, the resource tables, the state the layers above keep in
// the application, the restart flag, the worker pool and the platform (the event-loop proxy).
#include <memory>

namespace korvandel::platform {
class platform;
}

namespace korvandel::app {

struct configuration;
struct package_info;
class command_store;
class window_registry;
class resource_tables;
class runtime;
class managed_state;
struct app_state;

class app_handle {
 public:
  explicit app_handle(std::shared_ptr<app_state> state) : state_(std::move(state)) {}

  [[nodiscard]] const configuration& config() const;
  [[nodiscard]] const package_info& package() const;
  [[nodiscard]] command_store& commands() const;
  [[nodiscard]] window_registry& windows() const;
  [[nodiscard]] resource_tables& resources() const;
  [[nodiscard]] runtime& worker_pool() const;  // created on first use
  [[nodiscard]] platform::platform& platform() const;
  // What the layers above keep in the application, by type (`managed().get<T>()`): null
  // for a type nobody gave it.
  [[nodiscard]] const managed_state& managed() const;

  // Asks the application to end with `code`. Any thread. The command sets' event hooks may
  // prevent it. If the event loop is gone, clean-up runs and the process ends at once.
  void exit(int code) const;
  // Sets the restart-on-exit flag and asks for exit; after clean-up the application relaunches.
  void request_restart() const;
  [[nodiscard]] bool restart_requested() const;

  [[nodiscard]] const std::shared_ptr<app_state>& state() const { return state_; }

 private:
  std::shared_ptr<app_state> state_;
};

}  // namespace korvandel::app
