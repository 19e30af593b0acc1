#pragma once
// The temporary directories of an installation.
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "support/expected.hpp"

namespace korvandel::updater {

// The names of an installation's temporary directories start with these; the running bundle
// is moved to "current_app" inside the backup directory.
inline constexpr std::string_view backup_directory_prefix = "orbel_current_app";
inline constexpr std::string_view extraction_directory_prefix = "orbel_updated_app";
inline constexpr std::string_view moved_aside_name = "current_app";

// The process's temporary directory (TMPDIR or /tmp), made canonical so that no symbolic link
// lies on the way to the extracted files.
result<std::filesystem::path> temporary_base();

// Creates a new directory with mode 0700 in `parent`, named `prefix` followed by six random
// characters from A-Z, a-z and 0-9 (a name already taken is retried with fresh characters).
result<std::filesystem::path> make_temporary_directory(const std::filesystem::path& parent, std::string_view prefix);

// Whether `name` is one that make_temporary_directory() gives with `prefix`.
[[nodiscard]] bool is_temporary_directory_name(std::string_view name, std::string_view prefix);

// An exclusive advisory lock (flock) on a directory, held while the object lives. An
// installation holds one on each of its temporary directories, so that another instance of
// the program, cleaning up after an interrupted installation, leaves them alone.
class directory_lock {
 public:
  // Locks the directory at `path` (a symbolic link is not followed) without waiting; fails
  // when it is no directory or another holder has it.
  static result<directory_lock> try_lock(const std::filesystem::path& path);

  directory_lock(directory_lock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  directory_lock& operator=(directory_lock&& other) noexcept;
  directory_lock(const directory_lock&) = delete;
  directory_lock& operator=(const directory_lock&) = delete;
  ~directory_lock();

  // The open directory, for fstat().
  [[nodiscard]] int fd() const { return fd_; }

 private:
  explicit directory_lock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Removes a directory and all its content when it goes out of scope, unless released; holds
// the directory's lock meanwhile.
class temporary_directory {
 public:
  explicit temporary_directory(std::filesystem::path path);
  temporary_directory(const temporary_directory&) = delete;
  temporary_directory& operator=(const temporary_directory&) = delete;
  ~temporary_directory();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Keeps the directory on disk.
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
  std::optional<directory_lock> lock_;
};

}  // namespace korvandel::updater
