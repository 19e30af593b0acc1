/*
 * Holds a buffer's bytes in one private anonymous mapping that mremap lengthens, moving it where
 * it must. append() writes at size_ and doubles the capacity when room runs out, while reserve()
 * and prefault() prepare room without changing contents or size. data_ is null exactly when
 * capacity_ is 0, and size_ never exceeds capacity_, which the subtractions here rely on.
 */
#include "updater/byte_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace korvandel::updater {

namespace {
// Ordinary pages, without asking for huge ones: on some virtual machines a huge page takes
// some ten milliseconds to fault in, which made a 256 MiB download three times slower.
constexpr std::size_t first_capacity = 1u << 20;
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

// A failed mremap leaves the old mapping in place, so data_ and capacity_ change only on success.
// Afterwards the pages may lie elsewhere, and pointers taken from data() earlier are stale.
bool byte_buffer::grow_to(std::size_t wanted) noexcept {
  void* grown = data_ ? mremap(data_, capacity_, wanted, MREMAP_MAYMOVE)
                      : mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (grown == MAP_FAILED) return false;
  data_ = static_cast<std::uint8_t*>(grown);
  capacity_ = wanted;
  return true;
}

void byte_buffer::reserve(std::size_t capacity) noexcept {
  if (capacity <= capacity_) return;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounding up would wrap this close to SIZE_MAX. With 4096-byte pages, 5000 becomes 8192.
  if (capacity > SIZE_MAX - page) return;
  (void)grow_to((capacity + page - 1) / page * page);
}

bool byte_buffer::prefault(std::size_t offset, std::size_t length) const noexcept {
  if (offset >= capacity_) return false;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start: with 4096-byte pages, offset 5000 starts at 4096.
  const std::size_t from = offset / page * page;
  // Compared by subtraction, as offset + length could overflow.
  const std::size_t to = capacity_ - offset < length ? capacity_ : offset + length;
  return madvise(data_ + from, to - from, MADV_POPULATE_WRITE) == 0;
}

void byte_buffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  if (bytes.size() > capacity_ - size_) {
    std::size_t wanted = capacity_ ? capacity_ : first_capacity;
    while (wanted - size_ < bytes.size()) {
      // Another doubling would wrap. Normally 3 MiB put into an empty buffer takes 1, 2, then 4
      // MiB.
      if (wanted > (SIZE_MAX >> 1)) throw std::bad_alloc();
      wanted *= 2;
    }
    if (!grow_to(wanted)) throw std::bad_alloc();
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
}

}  // namespace korvandel::updater
