// Launching for the desktop: the detached start (a new session, /dev/null streams, nothing
// left to reap), the exact argument, the refusal of option-like arguments, named launchers,
// and xdg-open handing a URL to the browser named by BROWSER.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gtk/opener.hpp"

namespace korvandel::platform::gtk {
namespace {

namespace fs = std::filesystem;

// A stand-in program that reports its arguments and what it sees of itself through the FIFO
// "report", then stays alive until something is written to the FIFO "release".
class stand_in : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("opener-launch-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ASSERT_EQ(mkfifo((dir_ / "report").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir_ / "release").c_str(), 0600), 0);
    program_ = (dir_ / "browser").string();
    std::ofstream(program_) << "#!/bin/sh\n"
                               "fd0=$(readlink /proc/$$/fd/0) fd1=$(readlink /proc/$$/fd/1) "
                               "fd2=$(readlink /proc/$$/fd/2)\n"
                               "{\n"
                               "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
                               "  printf 'pid=%s\\n' $$\n"
                               "  printf 'ppid=%s\\n' \"$(cut -d' ' -f4 /proc/$$/stat)\"\n"
                               "  printf 'sid=%s\\n' \"$(cut -d' ' -f6 /proc/$$/stat)\"\n"
                               "  printf 'fd0=%s\\nfd1=%s\\nfd2=%s\\n' \"$fd0\" \"$fd1\" \"$fd2\"\n"
                               "} > '"
                            << (dir_ / "report").string() << "'\nread line < '" << (dir_ / "release").string() << "'\n";
    fs::permissions(program_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Blocks until the stand-in has written its report.
  std::vector<std::string> read_report() {
    std::ifstream in(dir_ / "report");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void release() { std::ofstream(dir_ / "release") << "go\n"; }

  static std::string value(const std::vector<std::string>& report, const std::string& key) {
    for (const auto& line : report) {
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "(missing)";
  }

  fs::path dir_;
  std::string program_;
};

TEST_F(stand_in, DetachedLaunchLeavesNothingToReapAndSharesNoStream) {
  const std::string url = "https://example.com/a b/?q=1&r=%2F#x";
  // The answer comes while the launched program is still running: it waits for "release".
  ASSERT_TRUE(open_in_default_application(url, program_).has_value());
  const auto report = read_report();

  std::vector<std::string> args;
  for (const auto& line : report) {
    if (line.rfind("arg=", 0) == 0) args.push_back(line.substr(4));
  }
  EXPECT_EQ(args, std::vector<std::string>{url});
  EXPECT_EQ(value(report, "sid"), value(report, "pid"));  // leads a session of its own
  EXPECT_NE(value(report, "ppid"), std::to_string(::getpid()));
  for (const char* fd : {"fd0", "fd1", "fd2"}) EXPECT_EQ(value(report, fd), "/dev/null") << fd;
  // Neither the intermediate process nor the launched one is a child of this process.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  release();
}

TEST_F(stand_in, FailuresToStartAnswerTheSystemText) {
  EXPECT_EQ(launch_detached((dir_ / "missing").string(), {"x"}).error().message,
            "No such file or directory (os error 2)");
  const fs::path plain = dir_ / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\n";
  EXPECT_EQ(launch_detached(plain.string(), {"x"}).error().message, "Permission denied (os error 13)");
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(stand_in, OptionLikeArgumentsNeverReachALauncher) {
  // The stand-in would block the test on its report; nothing may start it.
  for (const std::string target : {"-a", "--help", "-"}) {
    EXPECT_FALSE(open_in_default_application(target, program_).has_value()) << target;
    EXPECT_FALSE(open_with_application("app", target, program_).has_value()) << target;
  }
  EXPECT_FALSE(open_with_application("--help", "https://a", program_).has_value());
}

TEST_F(stand_in, NamedLauncherIsWaitedForAndItsStatusReported) {
  const fs::path launcher = dir_ / "launcher";
  std::ofstream(launcher) << "#!/bin/sh\n[ \"$1\" = good ] && [ \"$2\" = 'https://a/?b' ] && exit 0\nexit 3\n";
  fs::permissions(launcher, fs::perms::owner_all);
  EXPECT_TRUE(open_with_application("good", "https://a/?b", launcher.string()).has_value());
  EXPECT_EQ(open_with_application("bad", "https://a/?b", launcher.string()).error().message,
            "Launcher " + launcher.string() + " bad https://a/?b failed with exit status: 3");
  EXPECT_EQ(open_with_application("x", "y", (dir_ / "missing").string()).error().message,
            "No such file or directory (os error 2)");
}

// xdg-open outside a desktop environment hands the URL to $BROWSER, unchanged.
TEST_F(stand_in, XdgOpenReachesTheBrowserUnchanged) {
  if (!fs::exists(xdg_open)) GTEST_SKIP() << "xdg-open is not installed";
  const fs::path empty = dir_ / "xdg";
  fs::create_directories(empty);
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                           "MATE_DESKTOP_SESSION_ID", "DE", "WAYLAND_DISPLAY"}) {
    unsetenv(name);
  }
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
    setenv(name, empty.c_str(), 1);
  }
  setenv("BROWSER", program_.c_str(), 1);
  const std::string url = "https://example.com/path/to?x=1&y=%20#z";
  ASSERT_TRUE(open_in_default_application(url).has_value());
  const auto report = read_report();
  EXPECT_EQ(value(report, "arg"), url);
  release();
}

}  // namespace
}  // namespace korvandel::platform::gtk
