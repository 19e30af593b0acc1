#pragma once
// Bytes that must not outlive their use: a secret key, a password. They live in guarded,
// locked memory that is wiped when released.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace korvandel::release {

class secret_bytes {
 public:
  // `size` zero bytes. Throws std::bad_alloc when the memory cannot be had.
  explicit secret_bytes(std::size_t size);
  secret_bytes(secret_bytes&& other) noexcept;
  secret_bytes& operator=(secret_bytes&& other) noexcept;
  secret_bytes(const secret_bytes&) = delete;
  secret_bytes& operator=(const secret_bytes&) = delete;
  ~secret_bytes();

  [[nodiscard]] std::uint8_t* data() { return data_; }
  [[nodiscard]] const std::uint8_t* data() const { return data_; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] std::span<std::uint8_t> bytes() { return {data_, size_}; }
  [[nodiscard]] std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  // The first `size` bytes stay; the rest is wiped and no longer counted.
  void shrink(std::size_t size);

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Overwrites memory that held a secret outside a secret_bytes (a decoded copy, a text).
void wipe(std::span<std::uint8_t> bytes);
void wipe(std::string& text);

}  // namespace korvandel::release
