#pragma once
// Output files: written under a temporary name beside their final path and moved there in
// one step once complete, so that nobody ever sees half of one. Without `force`, an existing
// file at the path is never replaced.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string_view>

#include "support/expected.hpp"

namespace korvandel::release {

// Fails, before any work is done, when something is at `path` and `force` is not set, when
// `path` is a directory, or when it names one of `inputs` (which --force must not destroy).
result<void> refuse_existing(const std::filesystem::path& path, bool force,
                             std::initializer_list<std::filesystem::path> inputs = {});

class output_file {
 public:
  // The temporary file is created with `mode` (less the process's file-creation mask).
  static result<output_file> create(std::filesystem::path path, bool force, unsigned mode);
  output_file(output_file&& other) noexcept;
  output_file& operator=(output_file&&) = delete;
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;
  // Removes the temporary file unless it was committed.
  ~output_file();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Where the content is until commit(); readable for checks before it is committed.
  [[nodiscard]] const std::filesystem::path& temporary_path() const { return temporary_; }
  // The open temporary file, for writers that take a descriptor.
  [[nodiscard]] int fd() const { return fd_; }

  result<void> write(std::span<const std::uint8_t> bytes);
  result<void> write(std::string_view text);

  // Flushes the content to the disk and moves it to path(); refuses, as create() did, a file
  // that appeared there meanwhile unless `force` was set.
  result<void> commit();

 private:
  output_file(std::filesystem::path path, std::filesystem::path temporary, int fd, bool force)
      : path_(std::move(path)), temporary_(std::move(temporary)), fd_(fd), force_(force) {}

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool force_ = false;
  bool committed_ = false;
};

}  // namespace korvandel::release
