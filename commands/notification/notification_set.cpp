#include "commands/notification/notification_set.hpp"

#include <string_view>

#include "app/app_handle.hpp"
#include "app/config.hpp"
#include "app/runtime.hpp"
#include "bridge/args/arguments.hpp"
#include "commands/notification/command_list.hpp"
#include "commands/notification/desktop_notification.hpp"
#include "commands/notification/options.hpp"
#include "platform/platform.hpp"

namespace korvandel::commands::notification {

// notification.js, embedded at build time (see CMakeLists.txt).
extern const std::string_view notification_js;

namespace {

using json = nlohmann::json;
using app::call;
using app::reply;

result<reply> notify(const call& c) {
  auto opts = bridge::args::required<options>(c, "options", read_options);
  if (!opts) return forward_error(opts);
  const auto& config = c.app.config();
  auto shown = desktop_notification(*opts, config.product_name, config.identifier);
  // The delivery waits for the desktop's answer on a worker; the page has its answer now
  // and never learns how the delivery went.
  // The task holds no share of the application: the worker pool is joined before the
  // platform goes away, so the platform outlives every task, and a task never ends up
  // destroying the pool it runs on.
  platform::platform* native = &c.app.platform();
  c.app.worker_pool().spawn([native, shown = std::move(shown)] { (void)native->show_notification(shown); });
  return reply(json(nullptr));
}

}  // namespace

app::command_set command_set() {
  using app::execution;
  app::command_set set;
  set.name = std::string(name);
  set.commands = {
      {"notify", execution::asynchronous, notify},
      {"request_permission", execution::asynchronous, [](const call&) { return result<reply>(json("granted")); }},
      {"is_permission_granted", execution::asynchronous, [](const call&) { return result<reply>(json(true)); }},
  };
  set.scripts = {{page_script(), true}};
  return set;
}

std::string page_script() {
  constexpr std::string_view placeholder = "__TEMPLATE_windows__";
  std::string script(notification_js);
  for (auto at = script.find(placeholder); at != std::string::npos; at = script.find(placeholder, at)) {
    script.replace(at, placeholder.size(), "false");
  }
  return script;
}

}  // namespace korvandel::commands::notification
