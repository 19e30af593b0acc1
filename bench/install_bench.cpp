// Installation of a large release archive, timed beside `tar -xzf` of the same archive in
// the same run (the floor), with the peak memory of the installation.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "updater/install.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t file_size = 1 << 20;

// Bytes that compress about as well as the executables and resources of a real bundle: a
// few bits of entropy per byte, so gzip neither stores them nor shrinks them to nothing.
void write_payload(const fs::path& path, std::uint64_t seed) {
  std::string data(file_size, '\0');
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < data.size(); i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    for (std::size_t j = 0; j < 8; ++j) data[i + j] = static_cast<char>('a' + ((state >> (8 * j)) & 0x1f));
  }
  std::ofstream(path, std::ios::binary) << data;
}

struct fixture {
  fs::path root;
  fs::path archive_file;
  std::vector<std::uint8_t> archive;

  ~fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// Builds, once, a bundle whose gzip-compressed tar archive holds at least 256 MiB.
const fixture& shared_fixture() {
  static const std::unique_ptr<fixture> made = [] {
    auto owner = std::make_unique<fixture>();
    fixture& f = *owner;
    std::string pattern = (fs::temp_directory_path() / "korvandel-install-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    f.root = pattern;
    const fs::path contents = f.root / "source" / "Korvandel.app" / "Contents";
    fs::create_directories(contents / "MacOS");
    std::ofstream(contents / "Info.plist") << "<plist/>";
    f.archive_file = f.root / "release.tar.gz";
    for (std::uint64_t n = 0;; ++n) {
      const fs::path folder = contents / "Resources" / ("part" + std::to_string(n / 64));
      fs::create_directories(folder);
      write_payload(folder / ("blob" + std::to_string(n)), n);
      if (n % 32 != 31) continue;
      const std::string pack =
          "tar -czf '" + f.archive_file.string() + "' -C '" + (f.root / "source").string() + "' Korvandel.app";
      if (std::system(pack.c_str()) != 0) std::abort();
      if (fs::file_size(f.archive_file) >= (256u << 20)) break;
    }
    std::ifstream in(f.archive_file, std::ios::binary);
    f.archive.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove_all(f.root / "source");
    return owner;
  }();
  return *made;
}

// Resident-set figures of this process in KiB ("VmHWM", "VmRSS").
long status_kib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void install_large_archive(benchmark::State& state) {
  const fixture& f = shared_fixture();
  const fs::path bundle = f.root / "Applications" / "Korvandel.app";
  const fs::path floor_dir = f.root / "floor";
  const std::string floor = "tar -xzf '" + f.archive_file.string() + "' -C '" + floor_dir.string() + "'";
  double install_total = 0, tar_total = 0;
  long peak_extra_kib = 0, peak_kib = 0;
  for (auto _ : state) {
    fs::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents" / "Info.plist") << "old";
    const long before = status_kib("VmRSS");
    reset_peak();
    auto start = std::chrono::steady_clock::now();
    auto installed = korvandel::updater::install(f.archive, bundle, {});
    const double install_time = seconds_since(start);
    const long peak = status_kib("VmHWM");
    peak_kib = std::max(peak_kib, peak);
    peak_extra_kib = std::max(peak_extra_kib, peak - before);
    if (!installed) {
      state.SkipWithError(installed.error().message.c_str());
      break;
    }
    state.SetIterationTime(install_time);
    install_total += install_time;
    fs::remove_all(bundle);

    fs::create_directories(floor_dir);
    start = std::chrono::steady_clock::now();
    if (std::system(floor.c_str()) != 0) {
      state.SkipWithError("tar -xzf failed");
      break;
    }
    tar_total += seconds_since(start);
    fs::remove_all(floor_dir);
  }
  state.counters["archive_MiB"] = static_cast<double>(f.archive.size()) / (1 << 20);
  state.counters["tar_xzf_s"] = benchmark::Counter(tar_total, benchmark::Counter::kAvgIterations);
  state.counters["ratio_to_tar"] = tar_total > 0 ? install_total / tar_total : 0;
  // Peak resident memory during the installation, and its part above what the process held
  // before it (the archive bytes among it).
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024;
  state.counters["peak_above_start_MiB"] = static_cast<double>(peak_extra_kib) / 1024;
}
BENCHMARK(install_large_archive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
