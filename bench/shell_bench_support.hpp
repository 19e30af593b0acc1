#pragma once
// What the benchmarks that drive the real shell share: reading the build's CMake cache (to
// find the shell, the origin and the certificate), the number of launches per figure and
// taking the median of the rounds.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace korvandel::bench {

// NAME:TYPE=VALUE lines of a CMakeCache.txt as NAME -> VALUE.
inline std::map<std::string, std::string> read_cmake_cache(const std::filesystem::path& file) {
  std::map<std::string, std::string> values;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(':'), equals = line.find('=');
    if (line.empty() || line[0] == '#' || line[0] == '/' || colon == std::string::npos || equals == std::string::npos) {
      continue;
    }
    values[line.substr(0, colon)] = line.substr(equals + 1);
  }
  return values;
}

// Gives the programs started after it a home of their own below `home` (its runtime, cache,
// data and config folders made here) and a quiet desktop: X11, no accessibility bus, no session
// bus, no DMA-BUF renderer, no leak report at exit.
inline void use_isolated_home(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  for (const char* dir : {"runtime", "cache", "data", "config"}) fs::create_directories(home / dir);
  fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  const std::map<std::string, std::string> env{
      {"HOME", home.string()},
      {"XDG_RUNTIME_DIR", (home / "runtime").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"NO_AT_BRIDGE", "1"},
      {"GDK_BACKEND", "x11"},
      {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
      {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
      {"ASAN_OPTIONS", "detect_leaks=0"},
  };
  for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
}

// KORVANDEL_BENCH_LAUNCHES, the launches each figure is the median of (default 9).
inline int launches() {
  const char* value = std::getenv("KORVANDEL_BENCH_LAUNCHES");
  const int n = value ? std::atoi(value) : 0;
  return n > 0 ? n : 9;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace korvandel::bench
