#pragma once
// A growable byte buffer for large bodies. It grows by remapping its pages rather than
// copying them, so bytes already received are neither copied nor touched again as it
// grows. Move-only.
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvandel::updater {

class byte_buffer {
 public:
  byte_buffer() = default;
  byte_buffer(const byte_buffer&) = delete;
  byte_buffer& operator=(const byte_buffer&) = delete;
  byte_buffer(byte_buffer&& other) noexcept;
  byte_buffer& operator=(byte_buffer&& other) noexcept;
  ~byte_buffer();

  // Throws std::bad_alloc when the memory cannot be had.
  void append(std::span<const std::uint8_t> bytes);

  // Room for `capacity` bytes in all, taken now so that appending up to that many neither
  // remaps nor moves the buffer. Best effort: when the memory cannot be had now, nothing
  // changes and the buffer grows as bytes are appended.
  void reserve(std::size_t capacity) noexcept;
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  // Whether appending `count` bytes leaves the bytes where they are (no remapping).
  [[nodiscard]] bool has_room_for(std::size_t count) const { return count <= capacity_ - size_; }
  // Has the system supply the memory of the room from `offset` (up to `length` bytes, within
  // the capacity) now rather than when bytes are first appended there; the contents do not
  // change. Best effort; false when nothing more can be done.
  bool prefault(std::size_t offset, std::size_t length) const noexcept;

  [[nodiscard]] const std::uint8_t* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  operator std::span<const std::uint8_t>() const { return bytes(); }
  [[nodiscard]] const std::uint8_t* begin() const { return data_; }
  [[nodiscard]] const std::uint8_t* end() const { return data_ + size_; }

 private:
  void release();
  // Maps room for `wanted` bytes in all (a multiple of the page size); false when it cannot.
  [[nodiscard]] bool grow_to(std::size_t wanted) noexcept;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace korvandel::updater
