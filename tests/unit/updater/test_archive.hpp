#pragma once
// Release archives made by the tests, in memory.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace korvandel::test {

struct archive_item {
  enum class kind { file, directory, symlink, hardlink };
  std::string path;
  kind type = kind::file;
  std::string content;  // file data, or the link's target
  unsigned mode = 0644;
  std::time_t mtime = 1'600'000'000;
};

// A tar archive of `items` in order, gzip-compressed unless `gzip` is false.
std::vector<std::uint8_t> make_archive(const std::vector<archive_item>& items, bool gzip = true, int level = 6);

}  // namespace korvandel::test
