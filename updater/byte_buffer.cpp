#include "updater/byte_buffer.hpp"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <utility>

namespace korvandel::updater {

namespace {
constexpr std::size_t first_capacity = 1u << 20;

// Large buffers are worth huge pages where the system offers them; a refusal is harmless.
void prefer_huge_pages(void* at, std::size_t length) { (void)madvise(at, length, MADV_HUGEPAGE); }
}  // namespace

byte_buffer::byte_buffer(byte_buffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

byte_buffer& byte_buffer::operator=(byte_buffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

byte_buffer::~byte_buffer() { release(); }

void byte_buffer::release() {
  if (data_) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void byte_buffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > capacity_ - size_) {
    std::size_t wanted = capacity_ ? capacity_ : first_capacity;
    while (wanted - size_ < bytes.size()) {
      if (wanted > (SIZE_MAX >> 1)) throw std::bad_alloc();
      wanted *= 2;
    }
    void* grown = data_ ? mremap(data_, capacity_, wanted, MREMAP_MAYMOVE)
                        : mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) throw std::bad_alloc();
    prefer_huge_pages(grown, wanted);
    data_ = static_cast<std::uint8_t*>(grown);
    capacity_ = wanted;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace korvandel::updater
