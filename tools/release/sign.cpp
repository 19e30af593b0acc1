/*
 * Signs a release archive and writes the signature file once it has proved to verify. The archive
 * is read once, and the same bytes are unpacked for their version, signed and verified, so a
 * change on disk in between cannot mix two archives. The secret key is read after the archive has
 * passed its checks, so an unusable archive fails before a password is asked for.
 */
#include "support/base64.hpp"
#include "tools/release/commands.hpp"
#include "tools/release/file_bytes.hpp"
#include "tools/release/output_file.hpp"
#include "tools/release/secret_key_file.hpp"
#include "tools/release/signature_file.hpp"
#include "tools/release/unpacked_archive.hpp"
#include "updater/app_bundle.hpp"
#include "updater/release_version.hpp"
#include "updater/verify.hpp"

namespace korvandel::release {

namespace fs = std::filesystem;

result<std::string> sign(const sign_request& request, const password_source& password, std::time_t now) {
  const fs::path output = request.output.value_or(fs::path(request.archive.string() + ".sig"));
  if (auto free = refuse_existing(output, request.force, {request.archive, request.secret_key}); !free) {
    return forward_error(free);
  }
  auto archive = read_file_bytes(request.archive);
  if (!archive) return forward_error(archive);
  // The signature names the version of the bundle inside, the one the updater will find there.
  auto unpacked = unpacked_archive::unpack(*archive);
  if (!unpacked) return fail(request.archive.string() + ": " + unpacked.error().message);
  auto version = updater::bundle_version(unpacked->bundle());
  if (!version) {
    return fail(request.archive.string() + " holds no bundle that says its version: " + version.error().message);
  }
  auto key = read_secret_key(request.secret_key, password);
  if (!key) return forward_error(key);

  // The version field is appended to a comment given in the request as well as to the default one.
  const std::string comment =
      request.trusted_comment.value_or(default_trusted_comment(request.archive.filename().string(), now)) + "\t" +
      updater::signed_version_field(*version);
  // A comment from the request may carry a version of its own, so the check runs on the complete
  // text.
  if (!updater::check_signed_version(comment, version->to_string())) {
    return fail("the trusted comment names another version than the bundle in " + request.archive.string() + " (" +
                version->to_string() + ")");
  }
  auto text = signature_file_text(*key, *archive, comment);
  if (!text) return forward_error(text);
  auto out = output_file::create(output, request.force, 0644);
  if (!out) return forward_error(out);
  if (auto written = out->write(*text); !written) return forward_error(written);

  // The file as written must verify with the shell's own verifier and the key's public half.
  auto written = read_file_text(out->temporary_path());
  if (!written) return forward_error(written);
  const std::string public_key = base64::encode(public_key_file_text(key->public_half()));
  // verify_signature takes both file texts wrapped in a further base64, although each already
  // holds base64 lines of its own.
  if (auto verified = updater::verify_signature(*archive, base64::encode(*written), public_key); !verified) {
    return fail("the new signature does not verify: " + verified.error().message);
  }
  // Comes last, so a signature that fails to verify is not committed to the output path.
  if (auto committed = out->commit(); !committed) return forward_error(committed);
  return "signed " + request.archive.string() + " (version " + version->to_string() + ") with key " +
         key_id_text(key->id) + " into " + output.string();
}

}  // namespace korvandel::release
