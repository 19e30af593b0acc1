/*
 * Builds the bundle that the release tests work on, supplies password sources for the commands,
 * and runs programs as child processes. run_program does the process work: it feeds the input,
 * collects both output streams and turns the exit into one number. run_tool and minisign_keygen
 * only put together its arguments.
 */
#include "release_fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "tests/unit/updater/info_plist.hpp"

extern char** environ;

namespace korvandel::release::testing {

void make_bundle(const fs::path& bundle) {
  fs::create_directories(bundle / "Contents" / "MacOS");
  for (const auto& directory : {bundle, bundle / "Contents", bundle / "Contents" / "MacOS"}) {
    // Modes are set explicitly after creation because the umask would otherwise decide them, and
    // the tests compare them exactly.
    fs::permissions(directory, fs::perms(0755));
  }
  write_file(bundle / "Contents" / "Info.plist", korvandel::test::info_plist_naming("korvandel"));
  fs::permissions(bundle / "Contents" / "Info.plist", fs::perms(0644));
  write_file(bundle / "Contents" / "MacOS" / "korvandel", "#!/bin/sh\necho korvandel\n");
  fs::permissions(bundle / "Contents" / "MacOS" / "korvandel", fs::perms(0755));
  fs::create_directories(bundle / "Contents" / "Resources" / "empty");
  fs::permissions(bundle / "Contents" / "Resources", fs::perms(0755));
  fs::permissions(bundle / "Contents" / "Resources" / "empty", fs::perms(0700));
  write_file(bundle / "Contents" / "Resources" / "data.txt", std::string(100'000, 'd'));
  fs::permissions(bundle / "Contents" / "Resources" / "data.txt", fs::perms(0644));
  write_file(bundle / "Contents" / "Resources" / "private", "only for the owner\n");
  fs::permissions(bundle / "Contents" / "Resources" / "private", fs::perms(0600));
  // The text is relative to the link's own directory, so it leads to Contents/MacOS wherever the
  // bundle is placed.
  fs::create_directory_symlink("../MacOS", bundle / "Contents" / "Resources" / "programs");
}

// The returned function keeps a pointer to this object, which must outlive it; each call raises
// asked.
password_source fixed_password::source() {
  return [this](std::string_view, bool) -> result<secret_bytes> {
    ++asked;
    secret_bytes bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
  };
}

// Marks the test as failed without stopping it, and returns an error so that the command can
// unwind.
password_source no_password_expected() {
  return [](std::string_view, bool) -> result<secret_bytes> {
    ADD_FAILURE() << "a password was asked for";
    return fail("no password here");
  };
}

namespace {

// Reads once and appends up to 4096 bytes. At end of file or on an error nothing is appended,
// which run_program takes as the end of the stream.
void drain(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace

outcome run_program(const std::vector<std::string>& argv,
                    const std::vector<std::pair<std::string, std::optional<std::string>>>& environment,
                    const std::string& input) {
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const auto name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& change : environment) replaced = replaced || change.first == name;
    if (!replaced) variables.emplace_back(entry);
  }
  // A pair with a value sets the variable; one without a value removes it, since the inherited
  // entry was already skipped above.
  for (const auto& [name, value] : environment) {
    if (value) variables.push_back(name + "=" + *value);
  }
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  // The pointers lead into the strings of variables, which must not change until the exec.
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int in[2], out[2], err[2];
  // Close-on-exec keeps the child from holding the write end of its own input, which would hide
  // the end of file from it. The copies made by dup2 stay open.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A new session has no controlling terminal, so a program cannot reach the user's terminal for
    // a password.
    setsid();
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execvpe(args[0], args.data(), envp.data());
    // Reached only if the exec failed; 127 is the shell's status for a command not found.
    _exit(127);
  }
  // The parent's copies of the child's ends must go, or the output pipes would never report their
  // end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  std::size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = write(in[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(in[1]);

  outcome result;
  // Both streams are watched together, so a child that fills one pipe is not stuck while the other
  // is being read.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      std::string& into = i == 0 ? result.out : result.err;
      const std::size_t before = into.size();
      drain(fds[i].fd, into);
      if (into.size() == before) {
        close(fds[i].fd);
        // poll ignores negative descriptors, so a finished stream drops out of the wait.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal becomes 128 plus its number, for example 137 for SIGKILL (9).
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

outcome run_tool(const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::optional<std::string>>>& environment) {
  std::vector<std::string> argv = {KORVANDEL_RELEASE};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, environment);
}

minisign_pair minisign_keygen(const fs::path& directory, const std::optional<std::string>& password) {
  minisign_pair pair{directory / "minisign.pub", directory / "minisign.key"};
  std::vector<std::string> argv = {"minisign", "-G", "-p", pair.public_key.string(), "-s", pair.secret_key.string()};
  if (!password) argv.emplace_back("-W");
  // minisign asks for a new password twice, so "pw" is sent as two lines; -W asks for none.
  const auto made = run_program(argv, {}, password ? *password + "\n" + *password + "\n" : "");
  if (made.status != 0) throw std::runtime_error("minisign -G failed: " + made.err);
  return pair;
}

}  // namespace korvandel::release::testing
