/*
 * Starts a program with posix_spawnp, blocks the calling thread until it ends and gives back the
 * raw wait status. The privileged variant passes its shell command through the same path. It
 * counts only a normal exit with code 0 as success and words any other status as an error.
 */
#include "platform/gtk/spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/os_error.hpp"

extern char** environ;

namespace korvandel::platform::gtk {
namespace {

}  // namespace

result<int> spawn_and_wait(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return fail("no program to run");
  // argv points into this writable copy, so the strings must stay in place until posix_spawnp
  // returns.
  std::vector<std::string> owned = arguments;
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (auto& s : owned) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  // A child inherits the blocked and ignored signals of its parent; these two settings take effect
  // only through the flags below.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  const int started = posix_spawnp(&child, owned.front().c_str(), &files, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself, while waitpid below reports through errno.
  if (started != 0) return os_error(started);

  int status = 0;
  // A signal handler may interrupt the wait; waiting again still reaps the child.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return os_error(errno);
  }
  return status;
}

// Exit code 3 gives "exit status: 3"; a child killed by SIGKILL gives "signal: 9".
std::string describe_wait_status(int status) {
  return WIFEXITED(status) ? "exit status: " + std::to_string(WEXITSTATUS(status))
                           : "signal: " + std::to_string(WTERMSIG(status));
}

result<void> run_privileged_shell_command(const std::string& command, const std::string& program) {
  // The command goes to the shell as one argument; it is the caller's to quote its words.
  auto status = spawn_and_wait({program, "/bin/sh", "-c", command});
  if (!status) return unexpected<error>(status.error());
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
  return fail("the administrator command failed with " + describe_wait_status(*status));
}

}  // namespace korvandel::platform::gtk
