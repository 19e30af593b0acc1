/*
 * Gives a descriptor a single owner that can be moved into a new object but neither copied nor
 * assigned. A negative number from a failed open may be held too; callers test valid() before use.
 */
#pragma once
// An open file descriptor, closed when the object goes.
#include <unistd.h>

#include <utility>

namespace korvandel::release {

class file_descriptor {
 public:
  explicit file_descriptor(int fd) : fd_(fd) {}
  // Leaves -1 behind, so the descriptor is closed once, by its new owner.
  file_descriptor(file_descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  file_descriptor& operator=(file_descriptor&&) = delete;
  file_descriptor(const file_descriptor&) = delete;
  file_descriptor& operator=(const file_descriptor&) = delete;
  ~file_descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace korvandel::release
