// Start-up to first page load, and resident memory of the UI and web processes: the real
// shell beside a bare WebKit2GTK program (startup_floor) loading the same page in the same
// run, printed as ratios. Targets: start-up within the floor + 30 ms, UI process memory one
// second after the load within the floor + 10 MB (what the shell starts once the page has
// loaded counts too).
//
// On a busy machine the wall-clock figures spread widely; the UI process's CPU time up to
// the load (ui_cpu_ms) depends far less on what else runs, and shows what the shell does
// before its first page that the floor does not.
//
// It needs a build whose origin is local (the `demo` or `test` preset): the page is served
// on the origin's port with the build's pinned certificate. Without DISPLAY it starts Xvfb.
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
#include <thread>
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
  int out = -1;  // its standard output, when captured
};

child spawn(const std::vector<std::string>& argv, bool capture, bool own_session) {
  int pipe_fds[2] = {-1, -1};
  if (capture && pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    if (own_session) setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(capture ? pipe_fds[1] : null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  if (capture) close(pipe_fds[1]);
  return {pid, capture ? pipe_fds[0] : -1};
}

// Reads lines from `fd` until one equals `want`; false on time-out or end of stream.
bool wait_line(int fd, const std::string& want, std::chrono::milliseconds timeout, std::string& buffer) {
  auto deadline = clock_type::now() + timeout;
  for (;;) {
    auto newline = buffer.find('\n');
    while (newline != std::string::npos) {
      std::string line = buffer.substr(0, newline);
      buffer.erase(0, newline + 1);
      if (line == want) return true;
      newline = buffer.find('\n');
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[256];
    auto got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

// CPU time (user and system) the process and its ended threads have used so far.
double cpu_ms(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  // Fields 3 to 13, then utime and stime (in clock ticks).
  for (int i = 3; i <= 13; ++i) rest >> field;
  double user = 0, system = 0;
  rest >> user >> system;
  return (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double rss_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Processes of session `sid` whose name starts with `name`.
std::vector<pid_t> session_processes(pid_t sid, const std::string& name) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid_text = entry.path().filename();
    if (!std::all_of(pid_text.begin(), pid_text.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    long ppid = 0, pgrp = 0, session = 0;
    rest >> state >> ppid >> pgrp >> session;
    std::ifstream comm(entry.path() / "comm");
    std::string process_name;
    std::getline(comm, process_name);
    if (session == sid && process_name.rfind(name, 0) == 0) found.push_back(std::stoi(pid_text));
  }
  return found;
}

struct measurement {
  double seconds = 0;
  double ui_cpu_ms = 0;  // at the load
  double ui_mb = 0, web_mb = 0;  // `settle` after the load
};

class environment {
 public:
  static environment& get() {
    static environment env;  // one display, one server, for the whole benchmark run
    return env;
  }

  [[nodiscard]] bool ready() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }

  // Starts the program, waits for its page's load report, then `settle` longer before the
  // memory is read.
  std::optional<measurement> measure(bool shell, std::chrono::milliseconds settle) {
    std::vector<std::string> argv =
        shell ? std::vector<std::string>{shell_} : std::vector<std::string>{floor_, origin_, host_, cert_};
    auto start = clock_type::now();
    child c = spawn(argv, false, true);
    bool loaded = wait_line(server_.out, "report", std::chrono::seconds(60), server_buffer_);
    measurement m;
    m.seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    m.ui_cpu_ms = cpu_ms(c.pid);
    if (loaded) std::this_thread::sleep_for(settle);
    m.ui_mb = rss_mb(c.pid);
    for (pid_t web : session_processes(c.pid, "WebKitWebProces")) m.web_mb += rss_mb(web);
    kill(c.pid, SIGTERM);
    int status = 0;
    waitpid(c.pid, &status, 0);
    for (pid_t left : session_processes(c.pid, "")) kill(left, SIGKILL);
    if (!loaded) return std::nullopt;
    return m;
  }

 private:
  environment() {
    fs::path exe = fs::read_symlink("/proc/self/exe");
    fs::path build = exe.parent_path().parent_path();
    auto cache = read_cmake_cache(build / "CMakeCache.txt");
    origin_ = cache["KORVANDEL_ORIGIN"];
    cert_ = cache["KORVANDEL_TRUSTED_CERTIFICATE"];
    std::string source = cache["CMAKE_HOME_DIRECTORY"];
    shell_ = (build / "Korvandel.app/Contents/MacOS/korvandel").string();
    floor_ = (build / "bench/startup_floor").string();
    if (origin_.rfind("https://127.0.0.1:", 0) != 0 || cert_.empty()) {
      error_ = "this build's origin is not local (use the demo or test preset)";
      return;
    }
    host_ = "127.0.0.1";
    std::string port = origin_.substr(std::string("https://127.0.0.1:").size());
    port = port.substr(0, port.find('/'));
    std::string key = cert_.substr(0, cert_.rfind('.')) + ".key";

    home_ = fs::temp_directory_path() / ("korvandel-bench-" + std::to_string(getpid()));
    use_isolated_home(home_);

    if (!getenv("DISPLAY")) {
      xvfb_ =
          spawn({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, true, true);
      std::string buffer;
      auto deadline = clock_type::now() + std::chrono::seconds(30);
      while (buffer.find('\n') == std::string::npos && clock_type::now() < deadline) {
        char chunk[32];
        auto got = read(xvfb_.out, chunk, sizeof chunk);
        if (got <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(got));
      }
      if (buffer.find('\n') == std::string::npos) {
        error_ = "Xvfb did not start";
        return;
      }
      setenv("DISPLAY", (":" + buffer.substr(0, buffer.find('\n'))).c_str(), 1);
    }
    std::string pages = source + "/tests/e2e/shell/pages";
    server_ = spawn({"/usr/bin/python3", source + "/bench/startup_server.py", pages, cert_, key, port}, true, true);
    if (!wait_line(server_.out, "ready", std::chrono::seconds(30), server_buffer_))
      error_ = "the page server did not start";
  }

  ~environment() {
    for (const child& c : {server_, xvfb_}) {
      if (c.pid > 0) {
        kill(c.pid, SIGTERM);
        waitpid(c.pid, nullptr, 0);
      }
    }
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  std::string error_, origin_, host_, cert_, shell_, floor_;
  fs::path home_;
  child xvfb_, server_;
  std::string server_buffer_;
};

// Start-up to the page's load report; manual time is the shell's.
void startup_to_first_load(benchmark::State& state) {
  auto& env = environment::get();
  if (!env.ready()) {
    state.SkipWithError(env.error().c_str());
    return;
  }
  std::vector<double> shell, floor, shell_cpu, floor_cpu;
  for (auto _ : state) {
    auto s = env.measure(true, std::chrono::milliseconds(0));
    auto f = env.measure(false, std::chrono::milliseconds(0));
    if (!s || !f) {
      state.SkipWithError("a page did not load within 60 s");
      return;
    }
    shell.push_back(s->seconds * 1000);
    floor.push_back(f->seconds * 1000);
    shell_cpu.push_back(s->ui_cpu_ms);
    floor_cpu.push_back(f->ui_cpu_ms);
    state.SetIterationTime(s->seconds);
  }
  state.counters["shell_ms"] = median(shell);
  state.counters["floor_ms"] = median(floor);
  state.counters["ratio"] = median(shell) / median(floor);
  state.counters["over_floor_ms"] = median(shell) - median(floor);  // target <= 30
  state.counters["ui_cpu_ms"] = median(shell_cpu);
  state.counters["floor_ui_cpu_ms"] = median(floor_cpu);
}

// Resident memory of the UI process and the web process one second after the page's load.
void resident_memory(benchmark::State& state) {
  auto& env = environment::get();
  if (!env.ready()) {
    state.SkipWithError(env.error().c_str());
    return;
  }
  std::vector<double> ui, web, floor_ui, floor_web;
  for (auto _ : state) {
    auto s = env.measure(true, std::chrono::seconds(1));
    auto f = env.measure(false, std::chrono::seconds(1));
    if (!s || !f) {
      state.SkipWithError("a page did not load within 60 s");
      return;
    }
    ui.push_back(s->ui_mb);
    web.push_back(s->web_mb);
    floor_ui.push_back(f->ui_mb);
    floor_web.push_back(f->web_mb);
    state.SetIterationTime(s->seconds);
  }
  state.counters["ui_mb"] = median(ui);
  state.counters["floor_ui_mb"] = median(floor_ui);
  state.counters["ui_ratio"] = median(ui) / median(floor_ui);
  state.counters["ui_over_floor_mb"] = median(ui) - median(floor_ui);  // target <= 10
  state.counters["web_mb"] = median(web);
  state.counters["floor_web_mb"] = median(floor_web);
  state.counters["web_ratio"] = median(web) / median(floor_web);
}

}  // namespace

BENCHMARK(startup_to_first_load)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(resident_memory)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
