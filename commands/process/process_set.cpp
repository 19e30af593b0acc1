#include "commands/process/process_set.hpp"

#include <cstdint>

#include "bridge/args/arguments.hpp"
#include "commands/process/command_list.hpp"

namespace korvandel::commands::process {
namespace {

// Any argument object is ignored. The flag is set before the exit request is posted; when
// the loop is gone the handle cleans up and relaunches from here.
result<app::reply> restart(const app::call& call) {
  call.app.request_restart();
  return app::reply(nlohmann::json(nullptr));
}

result<app::reply> exit(const app::call& call) {
  auto code = bridge::args::required<std::int32_t>(call, "code", bridge::args::to_i32);
  if (!code) return forward_error(code);
  call.app.exit(*code);
  return app::reply(nlohmann::json(nullptr));
}

}  // namespace

app::command_set command_set() {
  app::command_set set;
  set.name = std::string(name);
  set.commands = {
      {"restart", app::execution::synchronous, restart},
      {"exit", app::execution::synchronous, exit},
  };
  return set;
}

}  // namespace korvandel::commands::process
