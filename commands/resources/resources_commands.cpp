#include "app/resource_table.hpp"
#include "bridge/args/arguments.hpp"
#include "commands/resources/command_list.hpp"
#include "commands/resources/resources.hpp"

namespace korvandel::commands::resources {
namespace {

namespace args = bridge::args;

// The calling webview's table, then its window's, then the application's.
result<korvandel::app::reply> close(const korvandel::app::call& call) {
  auto rid = args::required<std::uint32_t>(call, "rid", args::to_u32);
  if (!rid) return forward_error(rid);
  auto& tables = call.app.resources();
  for (auto* table : {&tables.webview(call.webview_label), &tables.window(call.window_label), &tables.application()}) {
    // The resource is released here, outside the table's lock, unless something else holds it.
    if (auto taken = table->take(*rid)) return korvandel::app::reply(nlohmann::json(nullptr));
  }
  return fail("The resource id " + std::to_string(*rid) + " is invalid.");
}

}  // namespace

korvandel::app::command_set command_set() {
  korvandel::app::command_set set;
  set.name = std::string(name);
  set.commands = {{"close", korvandel::app::execution::synchronous, close}};
  return set;
}

}  // namespace korvandel::commands::resources
