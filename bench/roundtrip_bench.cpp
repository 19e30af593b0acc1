// Invoke round trips in the real shell beside two floors, measured in the same run and
// printed as ratios to each. Per transport (custom scheme, message channel):
//   - 1000 sequential `plugin:app|version` calls;
//   - 1000 calls with 100 in flight;
//   - a 1 MB argument echoed back (`plugin:path|normalize` of a path without separators
//     answers its argument).
// The floors are a bare WebKit2GTK program (startup_floor --answer-ipc) loading the same page:
//   - minimal: the least the engine does for a call, a JSON POST to a custom scheme that
//     answers the body it got, read with response.json(), and a script message handler's
//     reply (`ratio`);
//   - protocol: the same requests as the bridge's (URL, headers, JSON body) answered by a
//     handler that does nothing else (`protocol_ratio`).
// For the scheme the shell is also measured with the protocol floor's page code instead of
// its own page script (`native_ms`, `native_ratio` to the protocol floor): the split of the
// gap between the page script and the native side.
// Targets against the minimal floor: sequential within 1.25x, in flight within 1.15x, the
// 1 MB echo within 1.3x.
//
// The page (bench/roundtrip_pages) is served cross-origin isolated and measures itself with
// performance.now(); each launch reports the median of its repeats, and the shell and the
// floor are launched in turn, KORVANDEL_BENCH_LAUNCHES times each (default 9). Needs a build
// whose origin is local (the `bench`, `demo` or `test` preset); a non-sanitized one gives the
// meaningful figures. Without DISPLAY it starts Xvfb.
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
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/shell_bench_support.hpp"

namespace {

using korvandel::bench::launches;
using korvandel::bench::median;
using korvandel::bench::read_cmake_cache;
using korvandel::bench::use_isolated_home;

namespace fs = std::filesystem;
using json = nlohmann::json;
using steady = std::chrono::steady_clock;

// A process of its own session, its standard output readable when `capture` is set.
struct process {
  pid_t pid = -1;
  int out = -1;
  std::string pending;  // read but not yet returned as a line

  static process start(const std::vector<std::string>& argv, bool capture) {
    int fds[2] = {-1, -1};
    if (capture && pipe(fds) != 0) return {};
    process p;
    p.pid = fork();
    if (p.pid == 0) {
      setsid();
      const int null = open("/dev/null", O_RDWR);
      dup2(capture ? fds[1] : null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    if (capture) {
      close(fds[1]);
      p.out = fds[0];
    }
    return p;
  }

  // The next line of output that starts with `prefix`, without the prefix.
  std::optional<std::string> line_starting(const std::string& prefix, std::chrono::seconds timeout) {
    const auto deadline = steady::now() + timeout;
    for (;;) {
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()).count();
      if (left <= 0) return std::nullopt;
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[4096];
      const auto got = read(out, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      pending.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Ends the process and everything else left in its session.
  void stop() {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    kill(-pid, SIGKILL);
    if (out >= 0) close(out);
    pid = -1;
  }
};

// One launch's report: {"scheme": {...}, "channel": {...}} with the three figures each, and
// for the floor also "minimal_scheme" and "minimal_channel", for the shell also "raw_scheme"
// (its scheme reached with the protocol floor's page code).
struct launch_report {
  json figures;
  bool isolated = false;
};

class session {
 public:
  static session& get() {
    static session one;  // one display, one server and one set of launches for the run
    return one;
  }

  [[nodiscard]] const std::string& error() const { return error_; }

  // Runs the launches on first use: shell and floor in turn.
  void measure() {
    if (measured_ || !error_.empty()) return;
    measured_ = true;
    for (int r = 0; r < launches() && error_.empty(); ++r) {
      for (bool shell : {true, false}) {
        auto got = launch(shell);
        if (!got) return;
        (shell ? shell_ : floor_).push_back(std::move(*got));
      }
    }
  }

  // `transport` is "scheme" or "channel", for the floor also "minimal_scheme" or
  // "minimal_channel".
  [[nodiscard]] std::vector<double> figures(bool shell, const std::string& transport, const std::string& name) const {
    std::vector<double> out;
    for (const auto& r : shell ? shell_ : floor_) out.push_back(r.figures[transport][name].get<double>());
    return out;
  }

  [[nodiscard]] std::size_t launched() const { return shell_.size(); }

  [[nodiscard]] bool isolated() const {
    return std::all_of(shell_.begin(), shell_.end(), [](const auto& r) { return r.isolated; }) &&
           std::all_of(floor_.begin(), floor_.end(), [](const auto& r) { return r.isolated; });
  }

 private:
  session() {
    const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    auto cache = read_cmake_cache(build / "CMakeCache.txt");
    const std::string origin = cache["KORVANDEL_ORIGIN"], cert = cache["KORVANDEL_TRUSTED_CERTIFICATE"];
    const std::string local = "https://127.0.0.1:";
    if (origin.rfind(local, 0) != 0 || cert.empty()) {
      error_ = "this build's origin is not local (use the demo or test preset)";
      return;
    }
    shell_path_ = (build / "Korvandel.app/Contents/MacOS/korvandel").string();
    floor_path_ = (build / "bench/startup_floor").string();
    origin_ = origin;
    cert_ = cert;
    std::string port = origin.substr(local.size());
    port = port.substr(0, port.find('/'));

    home_ = fs::temp_directory_path() / ("korvandel-roundtrip-" + std::to_string(getpid()));
    use_isolated_home(home_);

    if (!getenv("DISPLAY")) {
      xvfb_ = process::start({"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"},
                             true);
      auto number = xvfb_.line_starting("", std::chrono::seconds(30));
      if (!number) {
        error_ = "Xvfb did not start";
        return;
      }
      setenv("DISPLAY", (":" + *number).c_str(), 1);
    }
    const std::string source = cache["CMAKE_HOME_DIRECTORY"];
    const std::string key = cert.substr(0, cert.rfind('.')) + ".key";
    server_ = process::start({"/usr/bin/python3", source + "/bench/roundtrip_server.py",
                              source + "/bench/roundtrip_pages", cert, key, port},
                             true);
    if (!server_.line_starting("ready", std::chrono::seconds(30))) error_ = "the page server did not start";
  }

  ~session() {
    server_.stop();
    xvfb_.stop();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  std::optional<launch_report> launch(bool shell) {
    const std::vector<std::string> argv = shell ? std::vector<std::string>{shell_path_}
                                                : std::vector<std::string>{floor_path_, origin_, "127.0.0.1", cert_,
                                                                           "--answer-ipc"};
    process p = process::start(argv, false);
    auto line = server_.line_starting("report ", std::chrono::seconds(300));
    p.stop();
    if (!line) {
      error_ = std::string(shell ? "the shell" : "the floor") + " did not report within 300 s";
      return std::nullopt;
    }
    json body = json::parse(*line, nullptr, false);
    if (body.is_discarded() || body.value("kind", "") != "roundtrip") {
      error_ = "the page failed: " + *line;
      return std::nullopt;
    }
    json figures{{"scheme", body["scheme"]}, {"channel", body["channel"]}};
    if (shell && body.contains("raw_scheme")) figures["raw_scheme"] = body["raw_scheme"];
    if (!shell) {
      if (!body.contains("minimal_scheme") || !body.contains("minimal_channel")) {
        error_ = "the floor did not report its minimal figures";
        return std::nullopt;
      }
      figures["minimal_scheme"] = body["minimal_scheme"];
      figures["minimal_channel"] = body["minimal_channel"];
    }
    return launch_report{std::move(figures), body.value("isolated", false)};
  }

  std::string error_, shell_path_, floor_path_, origin_, cert_;
  fs::path home_;
  process xvfb_, server_;
  bool measured_ = false;
  std::vector<launch_report> shell_, floor_;
};

// One figure: manual time is the shell's median; the counters give the
// medians over the launches and the ratios to both floors.
void roundtrip(benchmark::State& state, const std::string& transport, const std::string& figure) {
  auto& s = session::get();
  s.measure();
  if (!s.error().empty()) {
    state.SkipWithError(s.error().c_str());
    return;
  }
  const auto shell = s.figures(true, transport, figure);
  const auto minimal = s.figures(false, "minimal_" + transport, figure);
  const auto protocol = s.figures(false, transport, figure);
  for (auto _ : state) state.SetIterationTime(median(shell) / 1000.0);
  state.counters["shell_ms"] = median(shell);
  state.counters["floor_ms"] = median(minimal);
  state.counters["ratio"] = median(shell) / median(minimal);
  state.counters["protocol_ms"] = median(protocol);
  state.counters["protocol_ratio"] = median(shell) / median(protocol);
  if (transport == "scheme") {
    // The shell's scheme without its page script: what is left of the gap to the protocol
    // floor is the native side's.
    const auto raw = s.figures(true, "raw_scheme", figure);
    state.counters["native_ms"] = median(raw);
    state.counters["native_ratio"] = median(raw) / median(protocol);
  }
  state.counters["launches"] = static_cast<double>(s.launched());
  state.counters["isolated"] = s.isolated() ? 1 : 0;
}

#define KORVANDEL_ROUNDTRIP(transport, figure)                                                   \
  BENCHMARK_CAPTURE(roundtrip, transport##_##figure, #transport, #figure "_ms")                  \
      ->UseManualTime()                                                                          \
      ->Iterations(1)                                                                            \
      ->Unit(benchmark::kMillisecond)

KORVANDEL_ROUNDTRIP(scheme, sequential);
KORVANDEL_ROUNDTRIP(scheme, in_flight);
KORVANDEL_ROUNDTRIP(scheme, echo);
KORVANDEL_ROUNDTRIP(channel, sequential);
KORVANDEL_ROUNDTRIP(channel, in_flight);
KORVANDEL_ROUNDTRIP(channel, echo);

}  // namespace
