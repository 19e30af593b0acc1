// Channel throughput in the real shell beside a bare fetch of the same bytes from the
// bridge's custom scheme, in the same run: for 1 KB, 64 KB and 1 MB messages, raw bytes and
// JSON text, the page receives a batch of messages through a channel and then the same
// bytes as direct answers (all asked for at once), and times both. Printed: each path's
// throughput and their ratio (channel / fetch; target >= 0.8).
//
// The shell is tests/e2e/events/events_shell (the shell with a channel-streaming command
// set), so the build needs its tests and a local origin (the `test` preset, or a release
// build configured with the test preset's origin and certificate). Without DISPLAY it
// starts Xvfb.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/shell_bench_support.hpp"

namespace {

using korvandel::bench::median;
using korvandel::bench::read_cmake_cache;
using korvandel::bench::use_isolated_home;

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

struct child {
  pid_t pid = -1;
  int in = -1;   // its standard input, when given
  int out = -1;  // its standard output, when captured
};

child spawn(const std::vector<std::string>& argv, bool with_input) {
  // Close-on-exec: a child that kept the writing end of its own input would never see it end.
  int out_fds[2] = {-1, -1};
  int in_fds[2] = {-1, -1};
  if (pipe2(out_fds, O_CLOEXEC) != 0) return {};
  if (with_input && pipe2(in_fds, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(with_input ? in_fds[0] : null, 0);
    dup2(out_fds[1], 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out_fds[1]);
  if (with_input) close(in_fds[0]);
  return {pid, with_input ? in_fds[1] : -1, out_fds[0]};
}

// The next line from `fd` that starts with one of `prefixes`; nullopt on time-out or end.
std::optional<std::string> wait_line(int fd, const std::vector<std::string>& prefixes, std::chrono::seconds timeout,
                                     std::string& buffer) {
  auto deadline = clock_type::now() + timeout;
  for (;;) {
    for (auto newline = buffer.find('\n'); newline != std::string::npos; newline = buffer.find('\n')) {
      std::string line = buffer.substr(0, newline);
      buffer.erase(0, newline + 1);
      for (const auto& prefix : prefixes) {
        if (line.rfind(prefix, 0) == 0) return line;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[512];
    auto got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

void stop(child& c) {
  if (c.pid <= 0) return;
  if (c.in >= 0) close(c.in);  // its input ends too: nothing of it waits for more
  c.in = -1;
  kill(-c.pid, SIGTERM);
  waitpid(c.pid, nullptr, 0);
  kill(-c.pid, SIGKILL);  // the shell's helper processes, in its session
  c.pid = -1;
}

struct batch {
  double seconds = 0;
  long long bytes = 0;
};

class environment {
 public:
  static environment& get() {
    static environment env;  // one display, one server, one shell for the whole run
    return env;
  }

  [[nodiscard]] bool ready() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  // One batch in the page: `count` messages of `size` bytes through a channel ("channel")
  // or as direct answers ("fetch").
  std::optional<batch> run(const std::string& mode, long size, long count, bool raw) {
    std::ostringstream line;
    line << "emit bench/run {\"mode\":\"" << mode << "\",\"size\":" << size << ",\"count\":" << count
         << ",\"raw\":" << (raw ? "true" : "false") << "}\n";
    const std::string text = line.str();
    if (write(shell_.in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return std::nullopt;
    auto done = wait_line(shell_.out, {"done ", "failed"}, std::chrono::seconds(120), shell_buffer_);
    if (!done || done->rfind("done ", 0) != 0) return std::nullopt;
    std::istringstream fields(done->substr(5));
    double ms = 0;
    batch b;
    fields >> ms >> b.bytes;
    b.seconds = ms / 1000;
    return b;
  }

 private:
  environment() {
    fs::path exe = fs::read_symlink("/proc/self/exe");
    fs::path build = exe.parent_path().parent_path();
    auto cache = read_cmake_cache(build / "CMakeCache.txt");
    const std::string origin = cache["KORVANDEL_ORIGIN"];
    const std::string cert = cache["KORVANDEL_TRUSTED_CERTIFICATE"];
    const std::string source = cache["CMAKE_HOME_DIRECTORY"];
    const std::string shell = (build / "tests/e2e/events/events_shell").string();
    if (origin.rfind("https://127.0.0.1:", 0) != 0 || cert.empty()) {
      error_ = "this build's origin is not local (use the test preset's origin and certificate)";
      return;
    }
    if (!fs::exists(shell)) {
      error_ = "no " + shell + " (build the events_shell target; the build needs its tests)";
      return;
    }
    std::string port = origin.substr(std::string("https://127.0.0.1:").size());
    port = port.substr(0, port.find('/'));
    const std::string key = cert.substr(0, cert.rfind('.')) + ".key";

    home_ = fs::temp_directory_path() / ("korvandel-channel-bench-" + std::to_string(getpid()));
    use_isolated_home(home_);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);

    std::string buffer;
    if (!getenv("DISPLAY")) {
      xvfb_ = spawn({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, false);
      auto number = wait_line(xvfb_.out, {""}, std::chrono::seconds(30), buffer);
      if (!number) {
        error_ = "Xvfb did not start";
        return;
      }
      setenv("DISPLAY", (":" + *number).c_str(), 1);
    }
    const std::string pages = source + "/tests/e2e/events/channel_bench_page";
    server_ = spawn({"/usr/bin/python3", source + "/bench/startup_server.py", pages, cert, key, port}, false);
    buffer.clear();
    if (!wait_line(server_.out, {"ready"}, std::chrono::seconds(30), buffer)) {
      error_ = "the page server did not start";
      return;
    }
    shell_ = spawn({shell}, true);
    if (!wait_line(shell_.out, {"ready"}, std::chrono::seconds(60), shell_buffer_)) {
      error_ = "the page did not load in the shell within 60 s";
      return;
    }
    // Warm both paths once.
    for (const char* mode : {"channel", "fetch"}) (void)run(mode, 65536, 16, true);
  }

  ~environment() {
    stop(shell_);
    stop(server_);
    stop(xvfb_);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  std::string error_;
  fs::path home_;
  child xvfb_, server_, shell_;
  std::string shell_buffer_;
};

// Arguments: message size in bytes, raw (1) or JSON text (0). Manual time is the channel's.
void channel_throughput(benchmark::State& state) {
  auto& env = environment::get();
  if (!env.ready()) {
    state.SkipWithError(env.error().c_str());
    return;
  }
  const long size = state.range(0);
  const bool raw = state.range(1) != 0;
  // About 4 MB per batch, between 32 and 512 messages.
  const long count = std::clamp((4L << 20) / size, 32L, 512L);
  std::vector<double> channel_mbps, fetch_mbps, ratios;
  for (auto _ : state) {
    auto through_channel = env.run("channel", size, count, raw);
    auto direct = env.run("fetch", size, count, raw);
    if (!through_channel || !direct) {
      state.SkipWithError("a batch did not finish within 120 s");
      return;
    }
    if (through_channel->bytes != size * count || direct->bytes != size * count) {
      state.SkipWithError("the page received the wrong number of bytes");
      return;
    }
    const double megabytes = double(size * count) / (1 << 20);
    channel_mbps.push_back(megabytes / through_channel->seconds);
    fetch_mbps.push_back(megabytes / direct->seconds);
    ratios.push_back(direct->seconds / through_channel->seconds);
    state.SetIterationTime(through_channel->seconds);
  }
  state.SetBytesProcessed(state.iterations() * size * count);
  state.counters["messages"] = double(count);
  state.counters["channel_MBps"] = median(channel_mbps);
  state.counters["fetch_MBps"] = median(fetch_mbps);
  state.counters["ratio"] = median(ratios);  // target >= 0.8
}

}  // namespace

BENCHMARK(channel_throughput)
    ->ArgNames({"size", "raw"})
    ->ArgsProduct({{1024, 65536, 1048576}, {1, 0}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
