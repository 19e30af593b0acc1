#include "updater/app_updater.hpp"

#include <memory>

#include "app/config.hpp"
#include "app/context.hpp"
#include "platform/platform.hpp"
#include "updater/config.hpp"

namespace korvandel::updater {

void apply(const stand_ins& given, updater_options& options) {
  if (given.executable_path) options.executable_path = given.executable_path;
  if (given.os_name) options.os_name = *given.os_name;
  if (given.arch) options.arch = *given.arch;
}

result<updater> updater_for(const app::app_handle& app, updater_options options) {
  auto configuration = read_config(app.config().plugin_config("updater"));
  if (!configuration) return forward_error(configuration);
  options.configuration = std::move(*configuration);
  options.current_version = app.package().version;
  options.on_main_thread = main_thread_hook_for(app);
  auto built = build_updater(std::move(options));
  if (!built) return built;
  built->network.trusted_certificate_pem = app.config().trusted_certificate_pem;
  return built;
}

main_thread_hook main_thread_hook_for(const app::app_handle& app) {
  // The job runs on the platform's own loop; holding the application handle in it would keep
  // the application alive from inside its own queue.
  std::weak_ptr<app::app_state> weak = app.state();
  return [weak](main_thread_job job) -> result<void> {
    auto alive = weak.lock();
    if (!alive || !app::app_handle(alive).platform().post(std::move(job))) {
      return fail("the event loop is not running");
    }
    return {};
  };
}

privileged_runner privileged_runner_for(const app::app_handle& app) {
  std::weak_ptr<app::app_state> weak = app.state();
  return [weak](const std::string& shell_command) {
    auto alive = weak.lock();
    if (!alive) return privileged_outcome::failure;
    // The platform does not tell a refused authorisation from a failed command; both leave
    // the bundle to the installation's refusal path.
    auto ran = app::app_handle(alive).platform().run_privileged_shell_command(shell_command);
    return ran ? privileged_outcome::success : privileged_outcome::failure;
  };
}

}  // namespace korvandel::updater
