#pragma once
// Ed25519 keys in the minisign formats: a secret signing key with its key id, and the
// public key that verifies its signatures.
#include <array>
#include <cstdint>
#include <string>

#include "support/expected.hpp"
#include "tools/release/secret_bytes.hpp"

namespace korvandel::release {

inline constexpr std::size_t key_id_size = 8;
using key_id = std::array<std::uint8_t, key_id_size>;

struct public_key {
  key_id id{};
  std::array<std::uint8_t, 32> key{};
};

struct signing_key {
  key_id id{};
  // Ed25519 secret key: the 32-byte seed, then the 32-byte public key.
  secret_bytes secret{64};

  [[nodiscard]] public_key public_half() const;
};

// A new key pair with a random key id. Fails only when the system's random source does.
result<signing_key> generate_signing_key();

// The key id as minisign shows it: upper-case hex, without leading zeros, of the id read as a
// little-endian number.
[[nodiscard]] std::string key_id_text(const key_id& id);

// The text of a minisign public-key file: an untrusted comment naming the key id, then the
// base64 of "Ed", the key id and the key.
[[nodiscard]] std::string public_key_file_text(const public_key& key);

}  // namespace korvandel::release
