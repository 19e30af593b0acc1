/*
 * Writes the update manifest for a signed archive. The request's fields are validated first, then
 * the signature, archive and public key are read, and the output is created after all of that has
 * succeeded. The archive and public key do not go into the manifest; they serve the release check,
 * which runs on the written text before it is committed.
 */
#include "support/base64.hpp"
#include "support/utf8.hpp"
#include "tools/release/commands.hpp"
#include "tools/release/file_bytes.hpp"
#include "tools/release/output_file.hpp"
#include "tools/release/public_key_input.hpp"
#include "tools/release/release_check.hpp"
#include "tools/release/release_manifest.hpp"

namespace korvandel::release {

result<std::string> write_manifest(const manifest_request& request, std::time_t now) {
  if (auto free =
          refuse_existing(request.output, request.force, {request.archive, request.signature, request.public_key});
      !free) {
    return forward_error(free);
  }

  manifest_fields fields;
  // The updater ignores leading "v"s; the manifest gets the canonical text.
  std::string_view version = request.version;
  while (version.starts_with('v')) version.remove_prefix(1);
  // "vv1.2.3" is parsed as "1.2.3", while the error message shows the version as it was given.
  auto parsed_version = semver::parse(version);
  if (!parsed_version) return fail("--version " + request.version + ": " + parsed_version.error().message);
  fields.version = std::move(*parsed_version);

  auto url = url::parse(request.url);
  if (!url) return fail("--url " + request.url + ": " + url.error().message);
  fields.url = std::move(*url);

  // A given date must parse as RFC 3339; without one the manifest gets `now`.
  if (request.date) {
    auto date = rfc3339::parse(*request.date);
    if (!date) return fail("--date " + *request.date + ": " + date.error().message);
    fields.pub_date = *date;
  } else {
    fields.pub_date = utc_date_time(now);
  }
  if (request.notes && !utf8::is_valid(*request.notes)) return fail("--notes is not UTF-8 text");
  fields.notes = request.notes;
  fields.target = request.target.value_or(this_machine_target());
  // An explicitly empty target is refused here, since value_or replaces a missing one but not an
  // empty one.
  if (fields.target.empty() || !utf8::is_valid(fields.target)) return fail("--target must be a non-empty UTF-8 text");
  fields.flat = request.flat;

  auto signature = read_file_bytes(request.signature);
  if (!signature) return forward_error(signature);
  // The whole signature file is encoded, comments included, which is the form sign hands to
  // verify_signature.
  fields.signature = base64::encode(*signature);
  auto archive = read_file_bytes(request.archive);
  if (!archive) return forward_error(archive);
  auto key = read_updater_public_key(request.public_key);
  if (!key) return forward_error(key);

  auto out = output_file::create(request.output, request.force, 0644);
  if (!out) return forward_error(out);
  if (auto written = out->write(manifest_text(fields)); !written) return forward_error(written);
  // Reading the temporary file back makes the check see the bytes that were written, not the
  // fields in memory.
  auto written = read_file_text(out->temporary_path());
  if (!written) return forward_error(written);
  auto checked = check_release({*written, request.output.string(), *archive, request.archive.string(), *key,
                                request.public_key.string(), request.target});
  if (!checked) return forward_error(checked);
  // Every failure above returns before this, so a manifest that did not pass the check is not
  // committed.
  if (auto committed = out->commit(); !committed) return forward_error(committed);
  return "wrote " + request.output.string() + ": " + *checked;
}

}  // namespace korvandel::release
