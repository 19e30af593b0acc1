// The declared command lists and the check of a command set's handlers against them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "commands/table/handled_check.hpp"
#include "commands/table/command_table.hpp"

namespace korvandel::commands {
namespace {

// Holds the declared command lists to their naming rules and pins how `check_handled_commands`
// compares a set's handlers with its list. Equal sets of names pass in any order, and a difference
// comes back as an error whose text names each mismatch.
TEST(AclCommandLists, AreUniqueSnakeCaseNames) {
  std::set<std::string_view> sets;
  for (const auto& set : command_set_lists) {
    EXPECT_TRUE(sets.insert(set.name).second) << set.name;
    std::set<std::string_view> seen;
    for (auto command : set.commands) {
      EXPECT_TRUE(seen.insert(command).second) << set.name << " lists " << command << " twice";
      EXPECT_FALSE(command.empty());
      // Capitals, digits and hyphens all fail here, so a camel-case command name cannot enter a
      // list.
      for (char c : command) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '_') << set.name << "|" << command;
    }
  }
  EXPECT_EQ(find_command_set_list("core:window"), nullptr);  // keys use the short name
  ASSERT_NE(find_command_set_list("window"), nullptr);
  // The size is pinned, so adding or removing a declared window command means changing this number
  // too.
  EXPECT_EQ(find_command_set_list("window")->commands.size(), 78u);
}

TEST(AclCommandListCheck, AcceptsExactlyTheDeclaredList) {
  const std::vector<std::string_view> handled{"exit", "restart"};  // order does not matter
  EXPECT_TRUE(check_handled_commands("process", handled).has_value());
}

TEST(AclCommandListCheck, NamesEveryMismatch) {
  struct row {
    const char* set;
    std::vector<std::string_view> handled;
    std::string message;
  };
  // Handlers missing from the list are reported before list entries missing a handler, joined by
  // "; ". Names compare case-sensitively, so `Exit` for `exit` counts as one of each.
  const std::vector<row> rows{
      {"process", {"restart", "exit", "kill"}, "command set `process` handles `kill`, which its command list lacks"},
      {"process", {"restart"}, "command set `process` lists `exit`, which it does not handle"},
      {"process",
       {"restart", "Exit"},
       "command set `process` handles `Exit`, which its command list lacks; "
       "command set `process` lists `exit`, which it does not handle"},
      {"teleport", {}, "command set `teleport` has no declared command list"},
  };
  for (const auto& r : rows) {
    const auto checked = check_handled_commands(r.set, r.handled);
    // Stops the test on an unexpected success, because the next line reads the error.
    ASSERT_FALSE(checked.has_value()) << r.message;
    EXPECT_EQ(checked.error().message, r.message);
  }
}

}  // namespace
}  // namespace korvandel::commands
