/*
 * Makes a signing key pair and writes both halves, but puts them at their final paths only after
 * the pair has proved itself. Paths and existing files are checked first, then the password is
 * obtained, and only then is the key generated. Both texts go into temporary files, which
 * check_pair reads back to sign a fixed message and verify it. A failure up to that point returns
 * before either commit, and the output_file destructors then remove whatever temporary files were
 * made.
 */
#include <cstring>

#include "support/base64.hpp"
#include "tools/release/commands.hpp"
#include "tools/release/file_bytes.hpp"
#include "tools/release/output_file.hpp"
#include "tools/release/secret_key_file.hpp"
#include "tools/release/signature_file.hpp"
#include "updater/verify.hpp"

namespace korvandel::release {

namespace {

secret_bytes copy_of(const secret_bytes& bytes) {
  secret_bytes copy(bytes.size());
  // A moved-from secret_bytes holds a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (bytes.size() != 0) std::memcpy(copy.data(), bytes.data(), bytes.size());
  return copy;
}

// The written secret key, read back with the same password, signs a message that the
// written public key verifies with the updater's verifier.
result<void> check_pair(const output_file& secret, const output_file& public_key,
                        const std::optional<secret_bytes>& password) {
  // A source that repeats the chosen password without asking anyone; it hands out a fresh copy per
  // call because the result is given away by value. A key written without a password must not ask
  // for one, so that case fails.
  const password_source same_password = [&password](std::string_view, bool) -> result<secret_bytes> {
    if (!password) return fail("the new key asks for a password it was not given");
    return copy_of(*password);
  };
  auto key = read_secret_key(secret.temporary_path(), same_password);
  if (!key) return forward_error(key);
  auto public_text = read_file_text(public_key.temporary_path());
  if (!public_text) return forward_error(public_text);
  const std::string_view message = "korvandel-release key check";
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
  auto signature = signature_file_text(*key, bytes, "key check");
  if (!signature) return forward_error(signature);
  return updater::verify_signature(bytes, base64::encode(*signature), base64::encode(*public_text));
}

}  // namespace

result<std::string> keygen(const keygen_request& request, const password_source& password, kdf_limits limits) {
  // Normalising catches spellings such as "keys/../a.key" and "a.key"; links to one existing file
  // are caught below, where the secret key is passed as an input.
  if (request.public_key.lexically_normal() == request.secret_key.lexically_normal()) {
    return fail("the public and the secret key need two different files");
  }
  if (auto free = refuse_existing(request.secret_key, request.force); !free) return forward_error(free);
  if (auto free = refuse_existing(request.public_key, request.force, {request.secret_key}); !free) {
    return forward_error(free);
  }

  std::optional<secret_bytes> chosen;
  if (!request.no_password) {
    auto given = password("Password for the new secret key: ", true);
    if (!given) return forward_error(given);
    if (given->size() == 0) return fail("the password is empty (use --no-password for a key without one)");
    chosen.emplace(std::move(*given));
  }

  auto key = generate_signing_key();
  if (!key) return forward_error(key);
  auto secret_text = secret_key_file_text(*key, chosen ? &*chosen : nullptr, limits);
  if (!secret_text) return forward_error(secret_text);
  const std::string public_text = public_key_file_text(key->public_half());

  auto secret_out = output_file::create(request.secret_key, request.force, 0600);
  if (!secret_out) {
    wipe(*secret_text);
    return forward_error(secret_out);
  }
  auto secret_written = secret_out->write(*secret_text);
  // Wiped before the result is looked at, so that the text is cleared after a failed write too.
  wipe(*secret_text);
  if (!secret_written) return forward_error(secret_written);
  auto public_out = output_file::create(request.public_key, request.force, 0644);
  if (!public_out) return forward_error(public_out);
  if (auto written = public_out->write(public_text); !written) return forward_error(written);

  if (auto checked = check_pair(*secret_out, *public_out, chosen); !checked) {
    return fail("the new key pair does not check out: " + checked.error().message);
  }
  if (auto committed = public_out->commit(); !committed) return forward_error(committed);
  if (auto committed = secret_out->commit(); !committed) return forward_error(committed);
  return "wrote the public key " + request.public_key.string() + " and the secret key " + request.secret_key.string() +
         (chosen ? " (encrypted with the password)" : " (without a password)") + ", key id " + key_id_text(key->id) +
         "; configure the build with\nKORVANDEL_UPDATER_PUBKEY=" + base64::encode(public_text);
}

}  // namespace korvandel::release
