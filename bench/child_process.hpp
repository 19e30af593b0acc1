#pragma once
// A child process for the benchmarks that drive the real shell and its peers (Xvfb, the
// page server, xdotool): it runs in a session of its own, its standard input can be a
// stream the benchmark writes lines to, its standard output a stream it reads lines from,
// its standard error a file. Ending the object ends the process and everything else left
// in its session.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvandel::bench {

struct child_options {
  bool input = false;           // standard input: a stream for write_line()
  bool capture = false;         // standard output: a stream for next_line()
  std::string error_file = {};  // standard error goes here (appended); /dev/null when empty
};

class child_process {
 public:
  child_process() = default;
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;
  child_process(child_process&& other) noexcept { *this = std::move(other); }
  child_process& operator=(child_process&& other) noexcept {
    if (this != &other) {
      stop();
      pid_ = std::exchange(other.pid_, -1);
      pidfd_ = std::exchange(other.pidfd_, -1);
      in_ = std::exchange(other.in_, -1);
      out_ = std::exchange(other.out_, -1);
      status_ = other.status_;
      pending_ = std::move(other.pending_);
    }
    return *this;
  }
  ~child_process() { stop(); }

  // Starts argv[0] (a path) with the arguments. An object without a process when the
  // streams cannot be made or the fork fails.
  static child_process start(const std::vector<std::string>& argv, const child_options& options = {}) {
    // Sockets rather than pipes for the input, so that a write to a process that has gone
    // fails instead of raising SIGPIPE.
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if (options.input && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return {};
    if (options.capture && pipe2(out, O_CLOEXEC) != 0) {
      close_all({in[0], in[1]});
      return {};
    }
    child_process p;
    p.pid_ = fork();
    if (p.pid_ == 0) {
      setsid();
      // Only the three standard streams reach the program.
      const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
      const int err = options.error_file.empty()
                          ? null
                          : open(options.error_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      dup2(options.input ? in[1] : null, STDIN_FILENO);
      dup2(options.capture ? out[1] : null, STDOUT_FILENO);
      dup2(err >= 0 ? err : null, STDERR_FILENO);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close_all({in[1], out[1]});
    if (p.pid_ < 0) {
      close_all({in[0], out[0]});
      return {};
    }
    p.pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, p.pid_, 0));  // to wait for its end in poll()
    p.in_ = in[0];
    p.out_ = out[0];
    return p;
  }

  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] explicit operator bool() const { return pid_ > 0; }

  // Whether the process has ended (it is then reaped; exit_status() tells how).
  [[nodiscard]] bool ended() {
    if (pid_ <= 0) return true;
    if (status_) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    return status_.has_value();
  }
  // waitpid's status once ended().
  [[nodiscard]] std::optional<int> exit_status() const { return status_; }

  // Waits until the process ends and answers its exit code (-1 when a signal ended it);
  // nullopt when it still runs after `timeout`.
  std::optional<int> wait_for(std::chrono::seconds timeout) {
    if (pid_ <= 0) return -1;
    if (!status_) {
      pollfd exited{pidfd_, POLLIN, 0};
      if (poll(&exited, 1, static_cast<int>(std::chrono::milliseconds(timeout).count())) <= 0) return std::nullopt;
      int status = 0;
      if (waitpid(pid_, &status, 0) == pid_) status_ = status;
    }
    return status_ && WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }

  // Writes `line` and a newline to the standard input; false when it cannot.
  bool write_line(const std::string& line) {
    const std::string text = line + "\n";
    for (std::size_t done = 0; done < text.size();) {
      const auto sent = send(in_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += static_cast<std::size_t>(sent);
    }
    return true;
  }

  // The next line of standard output that starts with `prefix`, without the prefix.
  // nullopt on time-out, at the end of the output, or when `watched` (another process,
  // e.g. the one that should make this one print) ends first.
  std::optional<std::string> next_line(const std::string& prefix, std::chrono::seconds timeout,
                                       child_process* watched = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || (watched && watched->ended())) return std::nullopt;
      pollfd fds[2] = {{out_, POLLIN, 0}, {watched ? watched->pidfd_ : -1, POLLIN, 0}};
      if (poll(fds, 2, static_cast<int>(left)) <= 0 || !(fds[0].revents & (POLLIN | POLLHUP))) continue;
      char chunk[4096];
      const auto got = read(out_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      pending_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Ends the process and everything else left in its session: asks with SIGTERM, and kills
  // what is still there after `grace`.
  void stop(std::chrono::seconds grace = std::chrono::seconds(30)) {
    // Its input ends first: a reader blocked on it may hold what the exit needs (stdio's
    // lock of standard input, which the exit's flush takes).
    close_all({in_});
    in_ = -1;
    if (pid_ > 0) {
      kill(-pid_, SIGTERM);
      if (!wait_for(grace)) kill(-pid_, SIGKILL);
      (void)wait_for(grace);
      kill(-pid_, SIGKILL);
    }
    close_all({pidfd_, in_, out_});
    pid_ = pidfd_ = in_ = out_ = -1;
  }

 private:
  static void close_all(std::initializer_list<int> fds) {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int in_ = -1, out_ = -1;
  std::optional<int> status_;
  std::string pending_;
};

}  // namespace korvandel::bench
