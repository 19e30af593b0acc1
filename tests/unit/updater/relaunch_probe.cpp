// Test program for relaunch. The first run (the one that creates "<record>.started") opens a
// descriptor without close-on-exec, marks the environment and relaunches itself; the
// relaunched run writes what it was started with to the file named by KORVANDEL_PROBE_RECORD:
// its executable, the marker from the environment, whether the descriptor is still open,
// and its arguments, separated by NUL characters.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "updater/relaunch.hpp"

int main(int argc, char** argv) {
  const char* record = std::getenv("KORVANDEL_PROBE_RECORD");
  if (record == nullptr) return 2;
  const std::string started = std::string(record) + ".started";
  const int marker = ::open(started.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (marker >= 0) {
    ::setenv("KORVANDEL_PROBE_INHERITED", "yes", 1);
    ::setenv("KORVANDEL_PROBE_FD", std::to_string(marker).c_str(), 1);
    korvandel::updater::relaunch(std::vector<std::string>(argv, argv + argc));
  }
  std::string text;
  auto add = [&](const std::string& field) { text += field + '\0'; };
  std::error_code code;
  add(std::filesystem::canonical("/proc/self/exe", code).string());
  const char* inherited = std::getenv("KORVANDEL_PROBE_INHERITED");
  add(inherited != nullptr ? inherited : "");
  const char* fd = std::getenv("KORVANDEL_PROBE_FD");
  add(fd != nullptr && ::fcntl(std::atoi(fd), F_GETFD) != -1 ? "fd open" : "fd closed");
  for (int i = 0; i < argc; ++i) add(argv[i]);
  const std::string part = std::string(record) + ".part";
  std::ofstream(part, std::ios::binary) << text;
  return std::rename(part.c_str(), record) == 0 ? 0 : 3;
}
