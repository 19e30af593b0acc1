/*
 * Hands URLs and files to other programs and reports failures as error results. launch_detached
 * forks twice, lets become() run the program in the grandchild, and learns through a pipe whether
 * exec worked; open_in_default_application adds an option check in front of it.
 * open_with_application instead waits for its program and judges the exit status.
 * reveal_in_file_manager asks over D-Bus first and falls back on open_in_default_application.
 */
#include "platform/gtk/opener.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <gio/gio.h>

#include "platform/gtk/handles.hpp"
#include "platform/gtk/spawn.hpp"
#include "support/os_error.hpp"

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

extern char** environ;

namespace korvandel::platform::gtk {
namespace {

// "-x" is caught, "./-x" and an empty string are not.
bool reads_as_option(const std::string& argument) { return !argument.empty() && argument.front() == '-'; }

unexpected<error> option_refusal(const std::string& argument, const std::string& program) {
  return fail("refusing to pass \"" + argument + "\" to " + program + ": it would be read as an option");
}

// argv for execve: pointers into `owned`, which must outlive it.
std::vector<char*> make_argv(std::vector<std::string>& owned) {
  // The pointers lead into the strings themselves, so `owned` must not be changed or resized while
  // the result is in use.
  std::vector<char*> argv;
  argv.reserve(owned.size() + 1);
  for (auto& s : owned) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

// Between fork and exec only async-signal-safe calls are made.
[[noreturn]] void become(const char* program, char* const* argv, int null_fd, int report_fd) {
  // setsid() succeeds because a freshly forked child is never a process group leader.
  if (setsid() < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(null_fd, STDOUT_FILENO) < 0 ||
      dup2(null_fd, STDERR_FILENO) < 0) {
    const int number = errno;
    (void)!write(report_fd, &number, sizeof number);
    _exit(127);
  }
  // The launched program starts with no blocked signals and default SIGPIPE handling, and
  // inherits none of the shell's descriptors.
  sigset_t none;
  // Blocked and ignored signals survive exec, hence the reset.
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &fallback, nullptr);
#ifdef CLOSE_RANGE_CLOEXEC
  // The descriptors are marked rather than closed: `report_fd` must stay writable in case execve
  // fails.
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
  // execve does not search PATH, so `program` has to be a path. It returns only on failure.
  execve(program, argv, environ);
  const int number = errno;
  (void)!write(report_fd, &number, sizeof number);
  _exit(127);
}

}  // namespace

result<void> launch_detached(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  // Everything that allocates happens before the fork; the children only use what is already
  // built.
  const std::vector<char*> argv = make_argv(owned);

  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return os_error(errno);
  // The launched process writes errno here when exec fails; a successful exec closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    // close() may overwrite errno, so it is saved first.
    const int number = errno;
    close(null_fd);
    return os_error(number);
  }

  const pid_t middle = fork();
  if (middle < 0) {
    const int number = errno;
    close(null_fd);
    close(report[0]);
    close(report[1]);
    return os_error(number);
  }
  if (middle == 0) {
    close(report[0]);
    const pid_t last = fork();
    if (last < 0) {
      const int number = errno;
      (void)!write(report[1], &number, sizeof number);
      _exit(1);
    }
    if (last > 0) _exit(0);  // the launched process is re-parented and never ours to reap
    become(owned.front().c_str(), argv.data(), null_fd, report[1]);
  }

  // The parent's write end must go before the read below, or end of file would never arrive.
  close(report[1]);
  close(null_fd);
  int status = 0;
  // This reaps the middle process. Its status is not looked at, since failures travel through the
  // pipe.
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }

  int failure = 0;
  std::size_t got = 0;
  auto* into = reinterpret_cast<char*>(&failure);
  // Blocks until exec or exit closes the last write end. End of file with nothing read means the
  // program started; a whole int is the errno of the step that failed.
  while (got < sizeof failure) {
    const ssize_t n = read(report[0], into + got, sizeof failure - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(report[0]);
  if (got == sizeof failure) return os_error(failure);
  return {};
}

result<void> open_in_default_application(const std::string& target, const std::string& program) {
  if (reads_as_option(target)) return option_refusal(target, program);
  return launch_detached(program, {target});
}

result<void> open_with_application(const std::string& application, const std::string& target,
                                   const std::string& program) {
  if (reads_as_option(application)) return option_refusal(application, program);
  if (reads_as_option(target)) return option_refusal(target, program);

  auto status = spawn_and_wait({program, application, target});
  if (!status) return unexpected<error>(status.error());
  // A program killed by a signal has no exit status, so WIFEXITED is checked first.
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
  const std::string line = program + " " + application + " " + target;
  return fail("Launcher " + line + " failed with " + describe_wait_status(*status));
}

result<void> reveal_in_file_manager(const std::vector<std::string>& paths, const std::string& fallback) {
  if (paths.empty()) return {};

  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& path : paths) {
    string_ptr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) {
      // A builder that is never ended still owns its memory and must be cleared. One path that
      // cannot be converted, such as a relative one, fails the whole call.
      g_variant_builder_clear(&uris);
      return fail("Failed to convert path to file:// url");
    }
    g_variant_builder_add(&uris, "s", uri.get());
  }
  // Sinking the floating reference makes `arguments` the owner, so it is freed even when there is
  // no bus to call.
  variant_ptr arguments(g_variant_ref_sink(g_variant_new("(@ass)", g_variant_builder_end(&uris), "")));

  bool shown = false;
  if (object_ptr<GDBusConnection> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)}) {
    variant_ptr reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.FileManager1",
                                                  "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                                  "ShowItems", arguments.get(), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                                                  nullptr, nullptr));
    // The error itself is dropped: any failed call leads to the fallback.
    shown = reply != nullptr;
  }
  if (shown) return {};

  // No file manager on the bus: open the folder that holds the first item instead.
  const std::filesystem::path first(paths.front());
  // "/" has no relative part and is refused; "/home/a.txt" opens "/home". Further paths are
  // ignored here.
  if (!first.has_relative_path()) return fail("Path doesn't have a parent: " + paths.front());
  return open_in_default_application(first.parent_path().string(), fallback);
}

}  // namespace korvandel::platform::gtk
