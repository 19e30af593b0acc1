// Channel throughput in the real shell beside a bare fetch of the same bytes from the
// bridge's custom scheme, in the same run: for 1 KB, 64 KB and 1 MB messages, raw bytes and
// JSON text, the page receives a batch of messages through a channel and then the same
// bytes as direct answers (all asked for at once), and times both. Printed: each path's
// throughput and their ratio (channel / fetch; target >= 0.8).
//
// The shell is launched KORVANDEL_BENCH_LAUNCHES times (default 9); each launch runs every
// size and kind three times and keeps the median, and the figures are the medians over the
// launches, so that one launch's luck (where its buffers landed, what else ran) does not
// decide a figure.
//
// The shell is tests/e2e/events/events_shell (the shell with a channel-streaming command
// set), so the build needs its tests and a local origin (the `test` preset, or a release
// build configured with the test preset's origin and certificate). Without DISPLAY it
// starts Xvfb.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/child_process.hpp"
#include "bench/shell_bench_support.hpp"

namespace {

using korvandel::bench::child_process;
using korvandel::bench::launches;
using korvandel::bench::median;
using korvandel::bench::read_cmake_cache;
using korvandel::bench::use_isolated_home;

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

struct batch {
  double seconds = 0;
  long long bytes = 0;
};

constexpr long sizes[] = {1024, 65536, 1048576};
constexpr int batches_per_launch = 3;

// About 4 MB per batch, between 32 and 512 messages.
long message_count(long size) { return std::clamp((4L << 20) / size, 32L, 512L); }

// One size and kind, one figure per launch.
struct figures {
  std::vector<double> channel_seconds, fetch_seconds;
};

class environment {
 public:
  static environment& get() {
    static environment env;  // one display and one server; every launch measured up front
    return env;
  }

  [[nodiscard]] bool ready() const { return error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] const figures& of(long size, bool raw) const { return measured_.at({size, raw}); }

 private:
  // One batch in the page: `count` messages of `size` bytes through a channel ("channel")
  // or as direct answers ("fetch").
  static std::optional<batch> run(child_process& shell, const std::string& mode, long size, long count, bool raw) {
    std::ostringstream line;
    line << "emit bench/run {\"mode\":\"" << mode << "\",\"size\":" << size << ",\"count\":" << count
         << ",\"raw\":" << (raw ? "true" : "false") << "}";
    if (!shell.write_line(line.str())) return std::nullopt;
    // The page prints "done <ms> <bytes>" or "failed ...".
    std::optional<std::string> done;
    const auto deadline = clock_type::now() + std::chrono::seconds(120);
    while (clock_type::now() < deadline) {
      const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - clock_type::now());
      done = shell.next_line("", left);
      if (!done || done->starts_with("done ") || done->starts_with("failed")) break;
    }
    if (!done || !done->starts_with("done ")) return std::nullopt;
    std::istringstream fields(done->substr(5));
    double ms = 0;
    batch b;
    fields >> ms >> b.bytes;
    b.seconds = ms / 1000;
    if (b.bytes != size * count) return std::nullopt;
    return b;
  }

  // One launch of the shell: every size and kind, the median of its batches each.
  bool measure_launch(const std::string& shell_path) {
    child_process shell = child_process::start({shell_path}, {.input = true, .capture = true});
    if (!shell.next_line("ready", std::chrono::seconds(60))) {
      error_ = "the page did not load in the shell within 60 s";
      return false;
    }
    // Warm both paths once.
    for (const char* mode : {"channel", "fetch"}) (void)run(shell, mode, 65536, 16, true);
    for (const long size : sizes) {
      for (const bool raw : {true, false}) {
        const long count = message_count(size);
        std::vector<double> channel, fetch;
        for (int i = 0; i < batches_per_launch; ++i) {
          auto through_channel = run(shell, "channel", size, count, raw);
          auto direct = run(shell, "fetch", size, count, raw);
          if (!through_channel || !direct) {
            error_ = "a batch did not finish within 120 s or received the wrong number of bytes";
            return false;
          }
          channel.push_back(through_channel->seconds);
          fetch.push_back(direct->seconds);
        }
        auto& kept = measured_[{size, raw}];
        kept.channel_seconds.push_back(median(channel));
        kept.fetch_seconds.push_back(median(fetch));
      }
    }
    shell.stop();
    return true;
  }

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

    if (!getenv("DISPLAY")) {
      xvfb_ = child_process::start(
          {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {.capture = true});
      auto number = xvfb_.next_line("", std::chrono::seconds(30));
      if (!number) {
        error_ = "Xvfb did not start";
        return;
      }
      setenv("DISPLAY", (":" + *number).c_str(), 1);
    }
    const std::string pages = source + "/tests/e2e/events/channel_bench_page";
    server_ = child_process::start({"/usr/bin/python3", source + "/bench/startup_server.py", pages, cert, key, port},
                                   {.capture = true});
    if (!server_.next_line("ready", std::chrono::seconds(30))) {
      error_ = "the page server did not start";
      return;
    }
    for (int i = 0, n = launches(); i < n; ++i) {
      if (!measure_launch(shell)) return;
    }
  }

  ~environment() {
    server_.stop();
    xvfb_.stop();
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  std::string error_;
  fs::path home_;
  child_process xvfb_, server_;
  std::map<std::pair<long, bool>, figures> measured_;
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
  const long count = message_count(size);
  const figures& f = env.of(size, raw);
  const double megabytes = double(size * count) / (1 << 20);
  std::vector<double> ratios;
  for (std::size_t i = 0; i < f.channel_seconds.size(); ++i) ratios.push_back(f.fetch_seconds[i] / f.channel_seconds[i]);
  for (auto _ : state) state.SetIterationTime(median(f.channel_seconds));
  state.counters["messages"] = double(count);
  state.counters["launches"] = double(ratios.size());
  state.counters["channel_MBps"] = megabytes / median(f.channel_seconds);
  state.counters["fetch_MBps"] = megabytes / median(f.fetch_seconds);
  state.counters["ratio"] = median(ratios);  // target >= 0.8
}

}  // namespace

BENCHMARK(channel_throughput)
    ->ArgNames({"size", "raw"})
    ->ArgsProduct({{std::begin(sizes), std::end(sizes)}, {1, 0}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
