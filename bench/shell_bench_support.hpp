#pragma once
// What the benchmarks that drive the real shell share: reading the build's CMake cache (to
// find the shell, the origin and the certificate) and taking the median of the rounds.
#include <algorithm>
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

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace korvandel::bench
