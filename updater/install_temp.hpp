#pragma once
// The temporary directories of an installation.
#include <filesystem>
#include <string_view>

#include "support/expected.hpp"

namespace korvandel::updater {

// Creates a new directory with mode 0700 in `parent`, named `prefix` followed by six random
// characters from A-Z, a-z and 0-9 (a name already taken is retried with fresh characters).
result<std::filesystem::path> make_temporary_directory(const std::filesystem::path& parent, std::string_view prefix);

// Removes a directory and all its content when it goes out of scope, unless released.
class temporary_directory {
 public:
  explicit temporary_directory(std::filesystem::path path) : path_(std::move(path)) {}
  temporary_directory(const temporary_directory&) = delete;
  temporary_directory& operator=(const temporary_directory&) = delete;
  ~temporary_directory();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Keeps the directory on disk.
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
};

}  // namespace korvandel::updater
