/*
 * Keeps secrets in libsodium's guarded memory, with one owner per allocation that wipes and frees
 * it, and wipes ordinary buffers in place.
 */
#include "tools/release/secret_bytes.hpp"

#include <sodium.h>

#include <new>
#include <utility>

namespace korvandel::release {

secret_bytes::secret_bytes(std::size_t size) : size_(size) {
  if (sodium_init() < 0) throw std::bad_alloc();
  // sodium_malloc places the bytes against a guard page and locks them out of swap.
  data_ = static_cast<std::uint8_t*>(sodium_malloc(size == 0 ? 1 : size));
  if (data_ == nullptr) throw std::bad_alloc();
  // sodium_malloc does not return zeroed memory.
  sodium_memzero(data_, size == 0 ? 1 : size);
}

secret_bytes::secret_bytes(secret_bytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

secret_bytes& secret_bytes::operator=(secret_bytes&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) sodium_free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

secret_bytes::~secret_bytes() {
  if (data_ != nullptr) sodium_free(data_);  // wipes before it frees
}

void secret_bytes::shrink(std::size_t size) {
  if (size >= size_) return;
  // The tail is wiped while size_ still tells its length; the allocation itself stays as large as
  // it was.
  sodium_memzero(data_ + size, size_ - size);
  size_ = size;
}

void wipe(std::span<std::uint8_t> bytes) {
  if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
}

void wipe(std::string& text) {
  // Must come before clear(), after which the size is zero and nothing would be wiped.
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
}

}  // namespace korvandel::release
