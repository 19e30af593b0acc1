#pragma once
// Signature files in the minisign format, prehashed: an untrusted comment; the base64 of
// "ED", the key id and the Ed25519 signature of the data's BLAKE2b-512; the trusted comment;
// and the base64 of the global signature over the signature and the trusted comment.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/expected.hpp"
#include "tools/release/signing_key.hpp"

namespace korvandel::release {

// "timestamp:<unix time>\tfile:<file name>\thashed", the comment minisign writes itself.
[[nodiscard]] std::string default_trusted_comment(std::string_view file_name, std::int64_t unix_time);

// Fails when the trusted comment is not a single line.
result<std::string> signature_file_text(const signing_key& key, std::span<const std::uint8_t> data,
                                        std::string_view trusted_comment);

}  // namespace korvandel::release
