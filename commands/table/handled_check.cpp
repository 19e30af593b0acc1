/*
 * Compares the names a set handles with its declared list in both directions and gathers every
 * mismatch into one error, instead of stopping at the first. Order does not matter, but a set
 * without a declared list fails at once.
 */
#include "commands/table/handled_check.hpp"

#include <algorithm>
#include <string>

#include "commands/table/command_table.hpp"

namespace korvandel::commands {

result<void> check_handled_commands(std::string_view set_name, std::span<const std::string_view> handled) {
  const auto* list = find_command_set_list(set_name);
  const std::string set(set_name);
  if (list == nullptr) return fail("command set `" + set + "` has no declared command list");

  std::string problems;
  const auto note = [&problems](const std::string& text) {
    if (!problems.empty()) problems += "; ";
    problems += text;
  };
  // Both arguments are spans, so passing `range` by value copies a view and not the names.
  const auto contains = [](auto range, std::string_view name) {
    return std::find(range.begin(), range.end(), name) != range.end();
  };
  for (auto name : handled) {
    if (!contains(list->commands, name)) {
      note("command set `" + set + "` handles `" + std::string(name) + "`, which its command list lacks");
    }
  }
  for (auto name : list->commands) {
    if (!contains(handled, name)) {
      note("command set `" + set + "` lists `" + std::string(name) + "`, which it does not handle");
    }
  }
  if (!problems.empty()) return fail(problems);
  return {};
}

}  // namespace korvandel::commands
