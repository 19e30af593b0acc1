#pragma once
// Minisign signature verification (Ed25519, legacy "Ed" and prehashed "ED").
#include <cstdint>
#include <span>
#include <string_view>

#include "support/expected.hpp"

namespace korvandel::updater {

// `release_signature` is the base64 of a minisign signature file, `public_key` the base64
// of a minisign public-key file. Succeeds only when both the signature over the data and
// the global signature over the trusted comment verify with that key.
result<void> verify_signature(std::span<const std::uint8_t> data, std::string_view release_signature,
                              std::string_view public_key);

}  // namespace korvandel::updater
