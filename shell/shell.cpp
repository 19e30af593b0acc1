#include "shell/shell.hpp"

#include <memory>

#include "app/run.hpp"
#include "bridge/acl/authority.hpp"
#include "bridge/channels/data_queue.hpp"
#include "bridge/events/emit.hpp"
#include "bridge/events/registry.hpp"
#include "bridge/js/global_api.hpp"
#include "bridge/webview/preparer.hpp"
#include "shell/command_sets.hpp"
#include "updater/relaunch_step.hpp"
#include "updater/startup_task.hpp"

namespace korvandel::shell {

using app::app_handle;
using app::builder;
using app::context;
using bridge::bridge_launch;
using bridge::host_os_name;

result<context> shell_context() {
  auto ctx = app::generate_context();
  if (!ctx) return ctx;
  auto tables = acl::authority::create(acl::shipped_table());
  if (!tables) return fail("the capability table cannot be loaded: " + tables.error().message);
  ctx->managed.manage(std::make_shared<acl::authority>(std::move(*tables)));
  ctx->global_api_scripts = bridge::global_api_scripts();
  return ctx;
}

[[noreturn]] void run() {
  builder b;
  // The invoke key is made with the builder, once per launch; without a random source
  // there is no launch.
  auto scripts = bridge::make_launch_scripts(host_os_name());
  if (!scripts) app::fatal("failed to create the invoke key", scripts.error().message);
  auto launch = std::make_shared<bridge_launch>();
  launch->scripts = std::move(*scripts);
  launch->os_name = std::string(host_os_name());

  for (auto& set : application_sets()) b.add_set(std::move(set));
  auto listeners = std::make_shared<bridge::events::registry>();
  auto channel_data = std::make_shared<bridge::channels::data_queue>();
  b.after_first_load = [listeners](app_handle& app) {
    // The start-up update task (its TLS set-up, the trust store, the requests) waits for the
    // first page, then runs on the worker pool; nobody waits for it. A ready update is told
    // to the pages as an event.
    updater::spawn_startup_task(app, [listeners](const app_handle& app, const std::string& version) {
      bridge::events::emit(app, *listeners, updater::update_ready_event, nlohmann::json(version));
    });
  };
  b.relaunch = [](const app_handle& app) { updater::relaunch_application(app); };

  b.managed.manage(listeners);
  b.managed.manage(channel_data);
  b.builtin_sets = builtin_sets(listeners, host_os_name());
  b.channel_set = channel_set(channel_data);
  b.webview_preparers.push_back(bridge::make_bridge_preparer(std::move(launch)));

  app::run_with(std::move(b), platform::make_native_platform(), shell_context);
}

}  // namespace korvandel::shell
