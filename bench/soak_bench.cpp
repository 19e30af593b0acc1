// A soak of the real shell: one launch, driven by a page (bench/soak_pages) that reports
// back through bench/soak_server.py, does
//   - 100,000 small invokes over the custom scheme and 100,000 over the message channel,
//     100 in flight, one in ten meant to fail (a command the capability table does not
//     grant, a resource id that does not exist): every call must settle, the right way;
//   - 10,000 messages on a page-made channel: the clicks of a menu-bar item, whose key
//     (Ctrl+Shift+K) this benchmark presses with xdotool, 100 at a time;
//   - 1,000 images and 1,000 menu items created and closed: a closed id must be gone
//     (closing it again and using it fail; the shell has no way to list a table), and every
//     menu item's channel must end (the page's callback registry shrinks back);
//   - 100 reloads, each load registering event listeners and checking that an emit
//     reaches them;
// and reads the UI process's memory (VmRSS from /proc/<pid>/status; Pss, Pss_Anon and
// Anonymous from smaps_rollup) after a warm-up load that runs a small part of every phase,
// after each phase, and at the end.
//
// Key input costs the engine's UI process memory of its own, in any WebKit2GTK program: the
// bare one (startup_floor) is launched after the shell and given the same key presses, and
// its growth over them is the floor. Target: the shell's VmRSS grows by at most 5% beyond
// what the event registry keeps by design (a reloaded page's listeners stay registered
// until they are unlistened, which a reloaded page never does) and beyond the floor.
//
// KORVANDEL_SOAK_SCALE (0 < scale <= 1, default 1) scales the counts down for a quick try.
// Needs a build whose origin is local (the `bench`, `demo` or `test` preset) with
// startup_floor built; the page is served on the origin's port with the build's
// certificate. Without DISPLAY it starts Xvfb.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/child_process.hpp"
#include "bench/shell_bench_support.hpp"

namespace {

using korvandel::bench::child_process;
using korvandel::bench::read_cmake_cache;
using korvandel::bench::use_isolated_home;

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// What the page does, written to counts.json beside it.
struct soak_counts {
  int invokes = 100000;  // per transport
  int messages = 10000;
  int resources = 1000;  // per kind: images, menu items
  int reloads = 100;
  int warm_invokes = 2000;
  int warm_messages = 100;
  int warm_resources = 20;
  int in_flight = 100;
};

soak_counts counts() {
  soak_counts c;
  const char* value = std::getenv("KORVANDEL_SOAK_SCALE");
  const double scale = value ? std::atof(value) : 1.0;
  if (scale > 0 && scale < 1) {
    for (int* n : {&c.invokes, &c.messages, &c.resources, &c.reloads}) {
      *n = std::max(1, static_cast<int>(std::lround(*n * scale)));
    }
  }
  return c;
}

// The phases at whose gate the page waits while the memory is read: the shell's, in the
// page's order, then the floor's.
constexpr std::array<std::string_view, 6> gated_phases{"warm",     "scheme",  "resources",
                                                       "messages", "channel", "floor_warm"};

// What one listener costs in the event registry (bridge/events/registry.hpp), on a 64-bit
// libstdc++: a hash-set node of 64 bytes (next pointer, event id, target kind, an empty
// label held in place, the cached hash) in an allocation of 80, and its share of the
// buckets, 8. Event names are few and kept once.
constexpr double registry_bytes_per_listener = 88;

struct memory {
  double rss_kb = 0, pss_kb = 0, pss_anon_kb = 0, anonymous_kb = 0;
};

// "Name:   1234 kB" lines of a /proc file, as Name -> 1234.
std::map<std::string, double> kb_fields(const fs::path& file) {
  std::map<std::string, double> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || line.find(" kB") == std::string::npos) continue;
    out[line.substr(0, colon)] = std::atof(line.c_str() + colon + 1);
  }
  return out;
}

memory read_memory(pid_t pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  auto status = kb_fields(proc / "status");
  auto rollup = kb_fields(proc / "smaps_rollup");
  return {status["VmRSS"], rollup["Pss"], rollup["Pss_Anon"], rollup["Anonymous"]};
}

// A folder of its own, removed with everything in it.
class temp_folder {
 public:
  explicit temp_folder(const std::string& name)
      : path_(fs::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    fs::create_directories(path_);
  }
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;
  ~temp_folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs `argv` to its end; false when it fails or outlives `timeout`. Its first line of
// output goes to `first_line` when given.
bool run_tool(const std::vector<std::string>& argv, std::chrono::seconds timeout, std::string* first_line = nullptr) {
  auto tool = child_process::start(argv, {.capture = first_line != nullptr});
  if (!tool) return false;
  if (first_line) {
    auto line = tool.next_line("", timeout);
    if (!line) return false;
    *first_line = *line;
  }
  return tool.wait_for(timeout) == 0;
}

// The soak menu item's key, `count` times, to the window titled `title` (found and focused
// the first time, then kept in `window`).
bool press_keys(const std::string& title, std::string& window, int count) {
  if (window.empty()) {
    if (!run_tool({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, 60s,
                  &window) ||
        !run_tool({"/usr/bin/xdotool", "windowfocus", "--sync", window}, 60s)) {
      window.clear();
      return false;
    }
  }
  return run_tool({"/usr/bin/xdotool", "key", "--delay", "0", "--repeat", std::to_string(count), "--repeat-delay", "0",
                   "ctrl+shift+k"},
                  600s);
}

// One formatted line (or part of one) of the summary, on stderr.
[[gnu::format(printf, 1, 2)]] void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  (void)std::vfprintf(stderr, format, args);
  va_end(args);
}

double load_average() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : 0;
}

class soak {
 public:
  static soak& get() {
    static soak one;  // one display, one server and one launch of each program for the run
    return one;
  }

  // Runs the shell's launch, then the floor's, on first use.
  void run() {
    if (ran_ || !error_.empty()) return;
    ran_ = true;
    const auto start = std::chrono::steady_clock::now();
    error_ = launch({shell_path_}, "Korvandel", "end");
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!error_.empty()) return;
    floor_error_ = fs::exists(floor_path_) ? launch({floor_path_, origin_, "127.0.0.1", cert_}, "floor", "floor_end")
                                           : "bench/startup_floor is not built";
    print_summary();
  }

  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] const json& report(const std::string& name) const { return reports_.at(name); }
  [[nodiscard]] const memory& memory_at(const std::string& point) const { return memory_.at(point); }
  // The shell's launch, in seconds.
  [[nodiscard]] double seconds() const { return seconds_; }

  // What the event registry keeps of the launch's listeners, in kB.
  [[nodiscard]] double registry_kept_kb() const {
    return report("end").value("listeners", 0.0) * registry_bytes_per_listener / 1024;
  }
  // The bare program's VmRSS growth over its key presses, in kB; nullopt when it was not
  // measured.
  [[nodiscard]] std::optional<double> floor_growth_kb() const {
    if (!floor_error_.empty()) return std::nullopt;
    return memory_at("floor_end").rss_kb - memory_at("floor_warm").rss_kb;
  }
  // The shell's VmRSS growth beyond what the registry keeps and beyond the floor, in % of
  // the start.
  [[nodiscard]] double growth_beyond_pct() const {
    const double start = memory_at("warm").rss_kb;
    const double growth = memory_at("end").rss_kb - start;
    return 100 * (growth - registry_kept_kb() - std::max(0.0, floor_growth_kb().value_or(0))) / start;
  }

 private:
  soak() : home_("korvandel-soak") {
    const fs::path build = fs::read_symlink("/proc/self/exe").parent_path().parent_path();
    auto cache = read_cmake_cache(build / "CMakeCache.txt");
    origin_ = cache["KORVANDEL_ORIGIN"];
    cert_ = cache["KORVANDEL_TRUSTED_CERTIFICATE"];
    const std::string local = "https://127.0.0.1:";
    if (origin_.rfind(local, 0) != 0 || cert_.empty()) {
      error_ = "this build's origin is not local (use the bench, demo or test preset)";
      return;
    }
    shell_path_ = (build / "Korvandel.app/Contents/MacOS/korvandel").string();
    floor_path_ = (build / "bench/startup_floor").string();
    std::string port = origin_.substr(local.size());
    port = port.substr(0, port.find('/'));

    const fs::path& home = home_.path();
    use_isolated_home(home);
    fs::create_directories(home / "www");

    if (!getenv("DISPLAY")) {
      xvfb_ = child_process::start(
          {"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, {.capture = true});
      auto number = xvfb_.next_line("", 30s);
      if (!number) {
        error_ = "Xvfb did not start";
        return;
      }
      setenv("DISPLAY", (":" + *number).c_str(), 1);
    }

    // The page, and the counts it reads beside it.
    const fs::path source = cache["CMAKE_HOME_DIRECTORY"];
    fs::copy_file(source / "bench/soak_pages/index.html", home / "www/index.html");
    std::ofstream(home / "www/counts.json") << json{
        {"invokes", counts_.invokes},
        {"messages", counts_.messages},
        {"resources", counts_.resources},
        {"reloads", counts_.reloads},
        {"warm_invokes", counts_.warm_invokes},
        {"warm_messages", counts_.warm_messages},
        {"warm_resources", counts_.warm_resources},
        {"in_flight", counts_.in_flight}}.dump();

    const std::string key = cert_.substr(0, cert_.rfind('.')) + ".key";
    std::vector<std::string> argv{
        "/usr/bin/python3", (source / "bench/soak_server.py").string(), (home / "www").string(), cert_, key, port};
    for (auto phase : gated_phases) argv.push_back("/go/" + std::string(phase));
    server_ = child_process::start(argv, {.input = true, .capture = true});
    if (!server_.next_line("ready", 30s)) error_ = "the page server did not start";
  }

  // One launch of `argv`, whose window is titled `title`: answers its page's reports until
  // the final one, kept (with the memory then) under `end`. Answers what went wrong; empty
  // when nothing did.
  std::string launch(const std::vector<std::string>& argv, const std::string& title, const std::string& end) {
    const fs::path errors = home_.path() / (title + "-stderr.txt");
    auto program = child_process::start(argv, {.error_file = errors.string()});
    if (!program) return argv[0] + " did not start";
    std::string failure = answer_reports(program, title, end);
    if (!failure.empty()) {
      std::ifstream in(errors);
      std::string text((std::istreambuf_iterator<char>(in)), {});
      if (text.size() > 2000) text.erase(0, text.size() - 2000);
      say("soak: %s\n%s's last output:\n%s\n", failure.c_str(), title.c_str(), text.c_str());
    }
    return failure;
  }

  std::string answer_reports(child_process& program, const std::string& title, const std::string& end) {
    std::string window;  // its X window, once keys are to be pressed
    for (;;) {
      // The longest quiet stretch is one phase of 100,000 invokes.
      auto line = server_.next_line("report ", 1800s, &program);
      if (!line) {
        return program.ended() ? title + " ended before its page reported the end (status " +
                                     std::to_string(program.exit_status().value_or(-1)) + ")"
                               : "the page did not report within 30 minutes";
      }
      json body = json::parse(*line, nullptr, false);
      const std::string kind = body.is_object() ? body.value("kind", "") : "";
      if (kind == "phase") {
        const std::string name = body.value("phase", "");
        memory_[name] = read_memory(program.pid());
        reports_[name] = body;
        if (!server_.write_line("release /go/" + name)) return "the page server is gone";
      } else if (kind == "keys") {
        if (!press_keys(title, window, body.value("count", 0))) return "xdotool could not press the keys";
      } else if (kind == "final") {
        memory_[end] = read_memory(program.pid());
        reports_[end] = body;
        return {};
      } else {
        return "the page failed: " + *line;
      }
    }
  }

  void print_summary() const {
    const auto mb = [](double kb) { return kb / 1024.0; };
    const auto& start = memory_at("warm");
    const auto& end = memory_at("end");
    say("soak: the shell's launch took %.0f s (load average %.2f at its end)\n", seconds_, load_average());
    for (const char* transport : {"scheme", "channel"}) {
      const auto& r = report(transport);
      say("  %-7s invokes: %d sent, %d resolved, %d rejected (%d meant to), %d unsettled, %d wrong, "
          "%.1f s (%.0f/s)\n",
          transport, r.value("sent", 0), r.value("resolved", 0), r.value("rejected", 0),
          r.value("expected_rejected", 0), r.value("unsettled", 0), r.value("wrong", 0), r.value("ms", 0.0) / 1000,
          r.value("sent", 0) / (r.value("ms", 1.0) / 1000));
      if (r.value("wrong", 0) != 0 || r.value("unsettled", 0) != 0) {
        say("    rejections seen: %s\n", r.value("rejections", json::array()).dump().c_str());
      }
    }
    const auto& m = report("messages");
    say("  channel messages: %d of %d received, %d wrong, %.1f s\n", m.value("received", 0), m.value("sent", 0),
        m.value("bad", 0), m.value("ms", 0.0) / 1000);
    const auto& r = report("resources");
    for (const char* kind : {"images", "menu_items"}) {
      const auto& k = r[kind];
      say("  %-10s: %d created, %d closed, %d left open, %d faults\n", kind, k.value("created", 0),
          k.value("closed", 0), k.value("left_open", 0), k.value("faults", 0));
    }
    say("  menu-item channels that never ended: %d\n", r.value("channels_left", 0));
    const auto& f = report("end");
    say("  reloads: %d in %.1f s; %d listeners registered, all kept (about %.0f kB); "
        "emits heard %d, missed %d, wrong %d\n",
        f.value("reloads", 0), f.value("ms", 0.0) / 1000, f.value("listeners", 0), registry_kept_kb(),
        f.value("heard", 0), f.value("missed", 0), f.value("wrong", 0));
    say("  UI process VmRSS %.1f -> %.1f MB (%+.1f MB, %+.1f%%); Pss %.1f -> %.1f MB; "
        "anonymous %.1f -> %.1f MB\n",
        mb(start.rss_kb), mb(end.rss_kb), mb(end.rss_kb - start.rss_kb),
        100 * (end.rss_kb - start.rss_kb) / start.rss_kb, mb(start.pss_kb), mb(end.pss_kb), mb(start.anonymous_kb),
        mb(end.anonymous_kb));
    say("  VmRSS after each phase (MB):");
    for (const auto phase : gated_phases) {
      if (memory_.count(std::string(phase)) && phase.rfind("floor", 0) != 0) {
        say(" %s %.1f", phase.data(), mb(memory_at(std::string(phase)).rss_kb));
      }
    }
    say(" end %.1f\n", mb(end.rss_kb));
    if (auto floor = floor_growth_kb()) {
      say("  floor: the bare WebKit2GTK program grew %+.1f MB over the same %d key presses\n", mb(*floor),
          counts_.messages);
    } else {
      say("  floor not measured: %s\n", floor_error_.c_str());
    }
    say("  growth beyond the registry and the floor: %+.1f%% (target <= 5%%)\n", growth_beyond_pct());
  }

  soak_counts counts_ = counts();
  std::string error_, floor_error_, shell_path_, floor_path_, origin_, cert_;
  temp_folder home_;
  child_process xvfb_, server_;
  bool ran_ = false;
  double seconds_ = 0;
  std::map<std::string, json> reports_;
  std::map<std::string, memory> memory_;
};

// Runs the soak on first use; false (and the benchmark skipped) when it failed.
bool soaked(benchmark::State& state) {
  auto& s = soak::get();
  s.run();
  if (s.error().empty()) return true;
  state.SkipWithError(s.error().c_str());
  return false;
}

void counters(benchmark::State& state, const json& figures, std::initializer_list<const char*> keys) {
  for (const char* key : keys) state.counters[key] = figures.value(key, 0.0);
}

// One transport's invokes: manual time is the phase's duration.
void invokes(benchmark::State& state, const std::string& transport) {
  if (!soaked(state)) return;
  const auto& r = soak::get().report(transport);
  for (auto _ : state) state.SetIterationTime(r.value("ms", 0.0) / 1000);
  counters(state, r, {"sent", "resolved", "rejected", "expected_rejected", "unsettled", "wrong", "callbacks_left"});
  state.counters["calls_per_s"] = r.value("sent", 0.0) / (r.value("ms", 1.0) / 1000);
}
BENCHMARK_CAPTURE(invokes, scheme, "scheme")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(invokes, channel, "channel")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Messages on the menu item's channel; manual time is from the first key press asked for
// to the last message.
void channel_messages(benchmark::State& state) {
  if (!soaked(state)) return;
  const auto& m = soak::get().report("messages");
  for (auto _ : state) state.SetIterationTime(m.value("ms", 0.0) / 1000);
  counters(state, m, {"sent", "received", "bad"});
  state.counters["messages_per_s"] = m.value("received", 0.0) / (std::max(m.value("ms", 0.0), 1.0) / 1000);
}
BENCHMARK(channel_messages)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void resources(benchmark::State& state) {
  if (!soaked(state)) return;
  const auto& r = soak::get().report("resources");
  for (auto _ : state) {
  }
  for (const auto& [kind, prefix] : {std::pair{"images", "images_"}, std::pair{"menu_items", "menu_items_"}}) {
    for (const char* key : {"created", "closed", "left_open", "faults"}) {
      state.counters[std::string(prefix) + key] = r[kind].value(key, 0.0);
    }
  }
  state.counters["menu_channels_left"] = r.value("channels_left", 0.0);
}
BENCHMARK(resources)->Iterations(1);

// The reloads after the main load; manual time is theirs.
void reloads(benchmark::State& state) {
  if (!soaked(state)) return;
  const auto& f = soak::get().report("end");
  for (auto _ : state) state.SetIterationTime(f.value("ms", 0.0) / 1000);
  counters(state, f, {"reloads", "loads", "listeners", "heard", "missed", "wrong"});
}
BENCHMARK(reloads)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The UI process's memory after the warm-up load, after each phase and at the end, and
// the growth beyond what the event registry keeps by design and beyond the floor.
void ui_memory(benchmark::State& state) {
  if (!soaked(state)) return;
  const auto& s = soak::get();
  const auto& start = s.memory_at("warm");
  const auto& end = s.memory_at("end");
  for (auto _ : state) {
  }
  const auto mb = [](double kb) { return kb / 1024.0; };
  state.counters["rss_start_mb"] = mb(start.rss_kb);
  state.counters["rss_end_mb"] = mb(end.rss_kb);
  state.counters["rss_growth_mb"] = mb(end.rss_kb - start.rss_kb);
  state.counters["rss_growth_pct"] = 100 * (end.rss_kb - start.rss_kb) / start.rss_kb;
  state.counters["pss_start_mb"] = mb(start.pss_kb);
  state.counters["pss_growth_mb"] = mb(end.pss_kb - start.pss_kb);
  state.counters["pss_anon_start_mb"] = mb(start.pss_anon_kb);
  state.counters["pss_anon_growth_mb"] = mb(end.pss_anon_kb - start.pss_anon_kb);
  state.counters["anon_start_mb"] = mb(start.anonymous_kb);
  state.counters["anon_growth_mb"] = mb(end.anonymous_kb - start.anonymous_kb);
  for (const auto phase : {"scheme", "resources", "messages", "channel"}) {
    state.counters["rss_after_" + std::string(phase) + "_mb"] = mb(s.memory_at(phase).rss_kb);
  }
  state.counters["registry_kept_kb"] = s.registry_kept_kb();
  if (auto floor = s.floor_growth_kb()) state.counters["floor_key_input_mb"] = mb(*floor);
  state.counters["growth_beyond_pct"] = s.growth_beyond_pct();
  state.counters["target_met"] = s.growth_beyond_pct() <= 5 ? 1 : 0;
  state.counters["soak_s"] = s.seconds();
}
BENCHMARK(ui_memory)->Iterations(1);

}  // namespace
