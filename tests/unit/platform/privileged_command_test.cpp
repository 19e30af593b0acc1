// The administrator command: the authorisation program gets `/bin/sh -c COMMAND` with the
// command as one argument, success is its zero status, anything else fails with the status.
// A stand-in that records its arguments and runs them takes pkexec's place; the command is
// the installer's own.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/spawn.hpp"
#include "updater/shell_quote.hpp"

namespace korvandel::platform::gtk {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PrivilegedCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvandel-spawn-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Writes each argument followed by a NUL to "arguments", then runs them.
    runner_ =
        write_program("run as admin", "printf '%s\\0' \"$@\" > '" + (dir_ / "arguments").string() + "'\nexec \"$@\"\n");
    // An authorisation agent that refuses: the command never runs.
    refuser_ = write_program("refuse", "exit 126\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write_program(const std::string& name, const std::string& body) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  // The arguments the stand-in received, one entry per argument.
  std::vector<std::string> received() const {
    std::vector<std::string> out;
    std::istringstream in(read_file(dir_ / "arguments"));
    for (std::string word; std::getline(in, word, '\0');) out.push_back(word);
    return out;
  }

  fs::path dir_;
  std::string runner_, refuser_;
};

TEST_F(PrivilegedCommand, SucceedsOnlyWhenTheCommandEndsWithZero) {
  const struct {
    const char* command;
    const char* failure;  // empty: success
  } cases[] = {
      {"exit 0", ""},
      {"true; exit 3", "the administrator command failed with exit status: 3"},
      {"kill -9 $$", "the administrator command failed with signal: 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const auto ran = run_privileged_shell_command(c.command, runner_);
    EXPECT_EQ(std::string(ran ? "" : ran.error().message), c.failure);
    EXPECT_EQ(received(), (std::vector<std::string>{"/bin/sh", "-c", c.command}));
  }
}

TEST_F(PrivilegedCommand, TheInstallersCommandReachesTheShellWholeAndReplacesExactlyTheBundle) {
  // Paths with quotes, blanks and shell syntax, and a neighbour whose name the bundle's
  // name begins with.
  const fs::path apps = dir_ / "it's \"apps\" $HOME; *";
  const fs::path bundle = apps / "Korvandel.app";
  const fs::path neighbour = apps / "Korvandel.app.bak";
  const fs::path extracted = dir_ / "new 'app'";
  fs::create_directories(bundle / "Contents");
  fs::create_directories(neighbour);
  fs::create_directories(extracted / "Contents");
  std::ofstream(bundle / "Contents" / "old") << "old";
  std::ofstream(extracted / "Contents" / "new") << "new";

  const std::string command = updater::replace_bundle_command(bundle.native(), extracted.native());
  ASSERT_TRUE(run_privileged_shell_command(command, runner_));
  EXPECT_EQ(received(), (std::vector<std::string>{"/bin/sh", "-c", command}));
  EXPECT_EQ(read_file(bundle / "Contents" / "new"), "new");
  EXPECT_FALSE(fs::exists(bundle / "Contents" / "old"));
  EXPECT_FALSE(fs::exists(extracted));
  EXPECT_TRUE(fs::exists(neighbour));
}

TEST_F(PrivilegedCommand, ARefusedAuthorisationOrAMissingProgramFails) {
  const auto refused = run_privileged_shell_command("touch '" + (dir_ / "ran").string() + "'", refuser_);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "the administrator command failed with exit status: 126");
  EXPECT_FALSE(fs::exists(dir_ / "ran"));

  const auto missing = run_privileged_shell_command("exit 0", (dir_ / "no such program").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace korvandel::platform::gtk
