#pragma once
// Minisign signature verification (Ed25519, legacy "Ed" and prehashed "ED").
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "support/expected.hpp"

namespace korvandel::updater {

// `release_signature` is the base64 of a minisign signature file, `public_key` the base64
// of a minisign public-key file. Succeeds only when both the signature over the data and
// the global signature over the trusted comment verify with that key.
result<void> verify_signature(std::span<const std::uint8_t> data, std::string_view release_signature,
                              std::string_view public_key);

// The same verification; on success, the signature's trusted comment (its third line without
// the prefix), which the global signature has shown to be the signer's own words.
result<std::string> verified_trusted_comment(std::span<const std::uint8_t> data, std::string_view release_signature,
                                             std::string_view public_key);

// The same verification for data that arrives in pieces. The prehashed form signs the
// BLAKE2b-512 of the data, which is computed here as the pieces arrive; the legacy form
// signs the raw bytes, so finish() is given them whole once more. The signature and key
// are read when the verifier is made, but a fault in either is only reported by finish(),
// exactly as verify_signature() reports it. Not copyable; one verifier per data stream.
class signature_verifier {
 public:
  signature_verifier(std::string_view release_signature, std::string_view public_key);
  signature_verifier(signature_verifier&&) noexcept;
  signature_verifier& operator=(signature_verifier&&) noexcept;
  ~signature_verifier();

  // Whether update() reads the pieces: the signature is of the prehashed form (and readable).
  // When not, the pieces need not be given.
  [[nodiscard]] bool hashes_pieces() const;

  // The next piece of the data.
  void update(std::span<const std::uint8_t> piece);

  // `data` is every piece given to update(), in order and contiguous; only the legacy
  // form reads it. A verifier is finished once.
  [[nodiscard]] result<void> finish(std::span<const std::uint8_t> data);

  // The signature's trusted comment; empty when the signature could not be read. Only once
  // finish() has succeeded is it known to be the signer's.
  [[nodiscard]] std::string_view trusted_comment() const;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace korvandel::updater
