/*
 * Makes key pairs and writes their public side as text. The secret key already contains the public
 * key, so public_half copies it out without any curve arithmetic.
 */
#include "tools/release/signing_key.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

#include "support/base64.hpp"
#include "support/random.hpp"

namespace korvandel::release {

public_key signing_key::public_half() const {
  public_key out;
  out.id = id;
  std::copy_n(secret.data() + 32, out.key.size(), out.key.begin());
  return out;
}

result<signing_key> generate_signing_key() {
  if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
  auto id = random::bytes(key_id_size);
  if (!id) return forward_error(id);
  signing_key key;
  std::copy_n(id->begin(), key_id_size, key.id.begin());
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_part{};
  crypto_sign_keypair(public_part.data(), key.secret.data());
  return key;
}

std::string key_id_text(const key_id& id) {
  std::uint64_t value = 0;
  // Goes from the last byte to the first, so id[0] becomes the lowest: 01 02 followed by six zeros
  // prints as "201".
  for (auto at = id.rbegin(); at != id.rend(); ++at) value = (value << 8) | *at;
  // Eight bytes need at most 16 hex digits, plus the terminating null.
  char digits[17];
  (void)std::snprintf(digits, sizeof digits, "%llX", static_cast<unsigned long long>(value));
  return digits;
}

std::string public_key_file_text(const public_key& key) {
  std::array<std::uint8_t, 2 + key_id_size + 32> bytes{'E', 'd'};
  std::copy(key.id.begin(), key.id.end(), bytes.begin() + 2);
  std::copy(key.key.begin(), key.key.end(), bytes.begin() + 2 + key_id_size);
  return "untrusted comment: minisign public key " + key_id_text(key.id) + "\n" + base64::encode(bytes) + "\n";
}

}  // namespace korvandel::release
