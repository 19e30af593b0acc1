#pragma once
// The password hash that encrypts a secret-key file: scrypt (Salsa20/8, SHA-256) with the
// cost given, as the file records it, by an operations limit and a memory limit.
#include <cstdint>
#include <span>

#include "support/expected.hpp"

namespace korvandel::release {

struct scrypt_cost {
  std::uint64_t n = 0;  // a power of two
  std::uint32_t r = 0;
  std::uint32_t p = 0;
  friend bool operator==(const scrypt_cost&, const scrypt_cost&) = default;
};

// The limits a new key records: the most expensive of the standard settings.
struct kdf_limits {
  std::uint64_t opslimit = 0;
  std::uint64_t memlimit = 0;
};
[[nodiscard]] kdf_limits sensitive_kdf_limits();

// The scrypt cost that a pair of limits stands for (the mapping every reader of these files
// applies): r is 8; N and p are the largest that stay within both limits.
[[nodiscard]] scrypt_cost scrypt_cost_for(std::uint64_t opslimit, std::uint64_t memlimit);

// Fills `out` with the key stream derived from the password and the salt. Refuses costs
// beyond a bound (a damaged or hostile file must not take the machine's memory or hours).
result<void> derive_key_stream(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                               kdf_limits limits, std::span<std::uint8_t> out);

}  // namespace korvandel::release
