#pragma once
// Secret-key files in the form `minisign -G` writes them: one untrusted comment line, then
// the base64 of the signature algorithm, the key-derivation and checksum algorithms, the
// password hash's salt and limits, and the key id, secret key and checksum, the last three
// encrypted with a key stream derived from the password (or left plain for a key made
// without one).
#include <filesystem>
#include <string>
#include <string_view>

#include "support/expected.hpp"
#include "tools/release/key_derivation.hpp"
#include "tools/release/password.hpp"
#include "tools/release/signing_key.hpp"

namespace korvandel::release {

// Reads the key in `text` (which is wiped afterwards); `name` names it in errors, and
// `password` is asked only when the key is encrypted. Errors never show key material.
result<signing_key> read_secret_key_text(std::string& text, std::string_view name, const password_source& password);
result<signing_key> read_secret_key(const std::filesystem::path& path, const password_source& password);

// The file text for `key`, encrypted with `password` under `limits` unless it is null.
// The text holds the key: wipe it once written.
result<std::string> secret_key_file_text(const signing_key& key, const secret_bytes* password,
                                         kdf_limits limits = sensitive_kdf_limits());

}  // namespace korvandel::release
