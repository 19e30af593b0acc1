#include "support/random.hpp"

#include <sodium.h>

namespace korvandel::random {
namespace {

result<void> ready() {
  // sodium_init is safe to call many times and from several threads.
  if (sodium_init() < 0) return fail("the operating system's random source is unavailable");
  return {};
}

}  // namespace

result<std::uint32_t> u32() {
  if (auto ok = ready(); !ok) return forward_error(ok);
  return randombytes_random();
}

result<std::vector<std::uint8_t>> bytes(std::size_t count) {
  if (auto ok = ready(); !ok) return forward_error(ok);
  std::vector<std::uint8_t> out(count);
  if (count != 0) randombytes_buf(out.data(), out.size());
  return out;
}

}  // namespace korvandel::random
