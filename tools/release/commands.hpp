#pragma once
// The commands of korvandel-release. Each gives the text to print when it succeeded; an
// error's message is the one line to show when it did not. Outputs are never replaced
// without `force`, and each appears only once it is complete and checked.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "support/expected.hpp"
#include "tools/release/key_derivation.hpp"
#include "tools/release/password.hpp"

namespace korvandel::release {

// pack BUNDLE.app -o ARCHIVE.tar.gz: the bundle as a gzip-compressed tar archive with one
// top-level directory, checked by unpacking it the way the updater installs it.
struct pack_request {
  std::filesystem::path bundle;
  std::filesystem::path output;
  bool force = false;
};
result<std::string> pack(const pack_request& request);

// sign ARCHIVE -s SECRET_KEY: a minisign signature file (prehashed) beside the archive or at
// `output`, checked with the updater's verifier against the key's public half. Its trusted
// comment (`trusted_comment`, or the default) is followed by the version field of the bundle
// the archive holds; an archive without a bundle that says its version is refused.
struct sign_request {
  std::filesystem::path archive;
  std::filesystem::path secret_key;
  std::optional<std::string> trusted_comment;
  std::optional<std::filesystem::path> output;  // ARCHIVE.sig when absent
  bool force = false;
};
result<std::string> sign(const sign_request& request, const password_source& password, std::time_t now);

// manifest: latest.json for the signed archive, checked as verify() checks it.
struct manifest_request {
  std::string version;
  std::string url;
  std::filesystem::path archive;
  std::filesystem::path signature;
  std::filesystem::path public_key;
  std::optional<std::string> notes;
  std::optional<std::string> date;    // RFC 3339; now when absent
  std::optional<std::string> target;  // this machine's "linux-<arch>" when absent
  bool flat = false;
  std::filesystem::path output;
  bool force = false;
};
result<std::string> write_manifest(const manifest_request& request, std::time_t now);

// verify: what the updater does with a manifest and its archive, short of replacing a
// bundle: read the manifest, pick this platform's entry (or the target's), verify the
// entry's signature over the archive with the key, check the version it names (if any)
// against the manifest's, and unpack the archive to a bundle the updater can install and
// start, which reports the manifest's version.
struct verify_request {
  std::filesystem::path manifest;
  std::filesystem::path archive;
  std::filesystem::path public_key;
  std::optional<std::string> target;  // looked up exactly, as the updater's target override
};
result<std::string> verify(const verify_request& request);

// keygen -p PUB -s SECRET: a new key pair in minisign's formats, the secret key encrypted
// with a password unless `no_password`.
struct keygen_request {
  std::filesystem::path public_key;
  std::filesystem::path secret_key;
  bool no_password = false;
  bool force = false;
};
result<std::string> keygen(const keygen_request& request, const password_source& password,
                           kdf_limits limits = sensitive_kdf_limits());

}  // namespace korvandel::release
