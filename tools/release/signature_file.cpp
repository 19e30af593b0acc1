/*
 * Builds the text of a signature file from two Ed25519 signatures: one over the digest of the
 * data, and one that ties the trusted comment to the first.
 */
#include "tools/release/signature_file.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <vector>

#include "support/base64.hpp"

namespace korvandel::release {

std::string default_trusted_comment(std::string_view file_name, std::int64_t unix_time) {
  return "timestamp:" + std::to_string(unix_time) + "\tfile:" + std::string(file_name) + "\thashed";
}

result<std::string> signature_file_text(const signing_key& key, std::span<const std::uint8_t> data,
                                        std::string_view trusted_comment) {
  // A line break would end the comment early and push the global signature off its line.
  if (trusted_comment.find_first_of("\r\n") != std::string_view::npos) {
    return fail("the trusted comment must be a single line");
  }
  if (sodium_init() < 0) return fail("the cryptography library could not be initialised");

  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);

  // 2 + 8 + 64 = 74 bytes. The capital D marks a signature over the digest; the key files carry
  // "Ed".
  std::array<std::uint8_t, 2 + key_id_size + crypto_sign_BYTES> signature{'E', 'D'};
  std::copy(key.id.begin(), key.id.end(), signature.begin() + 2);
  std::uint8_t* signature_bytes = signature.data() + 2 + key_id_size;
  crypto_sign_detached(signature_bytes, nullptr, digest.data(), digest.size(), key.secret.data());

  // The global signature covers the 64 signature bytes followed directly by the comment. The tag,
  // the key id and the "trusted comment: " label are not part of it.
  std::vector<std::uint8_t> signed_comment(signature_bytes, signature_bytes + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, crypto_sign_BYTES> global{};
  crypto_sign_detached(global.data(), nullptr, signed_comment.data(), signed_comment.size(), key.secret.data());

  return "untrusted comment: signature from korvandel-release secret key " + key_id_text(key.id) + "\n" +
         base64::encode(signature) + "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         base64::encode(global) + "\n";
}

}  // namespace korvandel::release
