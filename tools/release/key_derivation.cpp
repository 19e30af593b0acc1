/*
 * Turns the operation and memory limits stored with a key into scrypt's N, r and p, and derives a
 * key stream from a password with them. derive_key_stream checks the cost before hashing, so a key
 * file cannot demand unbounded memory or time.
 */
#include "tools/release/key_derivation.hpp"

#include <sodium.h>

#include <algorithm>

namespace korvandel::release {

namespace {

// Twice the memory and four times the work of the sensitive setting, which new keys use.
constexpr std::uint64_t most_memory = 2ULL * crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE;
constexpr std::uint64_t most_work = 4ULL * (1ULL << 20) * 8;  // N * r * p

// Finds the exponent of the largest power of two not above most_n, and at least 1: for 1000 the
// half is 500, and 2^9 = 512 is the first power beyond it.
std::uint32_t log2_below_half(std::uint64_t most_n) {
  std::uint32_t n_log2 = 1;
  for (; n_log2 < 63; ++n_log2) {
    if ((std::uint64_t{1} << n_log2) > most_n / 2) break;
  }
  return n_log2;
}

}  // namespace

kdf_limits sensitive_kdf_limits() {
  return {crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE, crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE};
}

scrypt_cost scrypt_cost_for(std::uint64_t opslimit, std::uint64_t memlimit) {
  opslimit = std::max<std::uint64_t>(opslimit, 32768);
  scrypt_cost cost;
  cost.r = 8;
  if (opslimit < memlimit / 32) {
    cost.p = 1;
    cost.n = std::uint64_t{1} << log2_below_half(opslimit / (std::uint64_t{cost.r} * 4));
  } else {
    // Memory sets N here and the remaining work sets p. The sensitive limits, 2^25 operations and
    // 2^30 bytes, give N = 2^20, most_rp = 8 and p = 1.
    cost.n = std::uint64_t{1} << log2_below_half(memlimit / (std::uint64_t{cost.r} * 128));
    std::uint64_t most_rp = (opslimit / 4) / cost.n;
    if (most_rp > 0x3fffffff) most_rp = 0x3fffffff;
    cost.p = static_cast<std::uint32_t>(most_rp) / cost.r;
  }
  return cost;
}

result<void> derive_key_stream(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                               kdf_limits limits, std::span<std::uint8_t> out) {
  if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
  const scrypt_cost cost = scrypt_cost_for(limits.opslimit, limits.memlimit);
  // The memory test comes first and holds N to 2^21, so the products after it cannot overflow 64
  // bits.
  const bool too_costly =
      cost.n > most_memory / (128ULL * cost.r) || cost.n * cost.r > most_work || cost.n * cost.r * cost.p > most_work;
  if (too_costly) return fail("the key's password hash asks for more memory or time than a key file may");
  if (cost.p == 0) return fail("the key's password hash settings are not usable");
  if (crypto_pwhash_scryptsalsa208sha256_ll(password.data(), password.size(), salt.data(), salt.size(), cost.n, cost.r,
                                            cost.p, out.data(), out.size()) != 0) {
    return fail("the key's password could not be hashed (out of memory?)");
  }
  return {};
}

}  // namespace korvandel::release
