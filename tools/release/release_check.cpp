/*
 * Checks a release with the updater's own functions. check_release reads the manifest, picks the
 * entry for the platform, verifies the archive's signature, and then unpacks the archive to look
 * at the bundle inside. The version has to agree in three places: the manifest, the signed comment
 * and the bundle. The first failure ends the check, with a message that names the manifest or the
 * archive. verify only loads the three files and hands them over.
 */
#include "tools/release/release_check.hpp"

#include <nlohmann/json.hpp>

#include "tools/release/commands.hpp"
#include "tools/release/file_bytes.hpp"
#include "tools/release/public_key_input.hpp"
#include "tools/release/unpacked_archive.hpp"
#include "updater/check.hpp"
#include "updater/manifest.hpp"
#include "updater/release_version.hpp"
#include "updater/updater.hpp"
#include "updater/verify.hpp"

namespace korvandel::release {

namespace {

// The updater of this machine's shell as far as choosing a manifest entry goes.
updater::updater this_machine(const std::optional<std::string>& target) {
  updater::updater u;
  u.os_name = updater::default_os_name();
  u.arch = updater::default_arch();
  u.bundle_type = "app";
  u.target = target;
  return u;
}

std::string joined(const std::vector<std::string>& keys) {
  std::string text;
  // The separator is left out while the text is empty: "a" and "b" give "a or b".
  for (const auto& key : keys) text += (text.empty() ? "" : " or ") + key;
  return text;
}

}  // namespace

result<std::string> check_release(const release_to_check& release) {
  const std::string manifest_name(release.manifest_name);
  const std::string archive_name(release.archive_name);

  nlohmann::json json;
  try {
    // parse throws on bad text, while the functions here report by result, so the exception is
    // turned into one.
    json = nlohmann::json::parse(release.manifest_text);
  } catch (const nlohmann::json::exception& e) {
    return fail(manifest_name + " is not JSON: " + e.what());
  }
  auto manifest = updater::read_manifest(json);
  if (!manifest) return fail(manifest_name + " is not a manifest the updater reads: " + manifest.error().message);

  const auto u = this_machine(release.target);
  auto entry = updater::select_platform(u, *manifest);
  if (!entry) return fail(manifest_name + ": " + entry.error().message);

  // Comes before unpacking, so that the extraction only sees an archive the key has signed.
  auto comment = updater::verified_trusted_comment(release.archive, entry->signature, release.public_key);
  if (!comment) {
    return fail("the signature in " + manifest_name + " does not verify " + archive_name + " with the key in " +
                std::string(release.public_key_name) + ": " + comment.error().message);
  }
  // The manifest is not signed: the release must say itself that it is the version announced.
  if (auto bound = updater::check_signed_version(*comment, manifest->version.to_string()); !bound) {
    return fail(manifest_name + ": " + bound.error().message);
  }

  auto unpacked = unpacked_archive::unpack(release.archive);
  if (!unpacked) return fail(archive_name + ": " + unpacked.error().message);
  if (auto layout = check_bundle_layout(unpacked->bundle()); !layout) {
    return fail(archive_name + " does not hold a bundle the updater can install: " + layout.error().message);
  }
  if (auto same = updater::check_bundle_version(unpacked->bundle(), manifest->version); !same) {
    return fail(archive_name + ": " + same.error().message);
  }

  // What the message says was covered: the target asked for, else the keys tried for this machine,
  // else, for a manifest without a platform table, all platforms.
  const std::string where = release.target        ? *release.target
                            : manifest->platforms ? joined(updater::platform_keys(u))
                                                  : "every platform";
  return manifest_name + " offers " + manifest->version.to_string() + " for " + where + "; the signature verifies " +
         archive_name + " with the key in " + std::string(release.public_key_name) +
         ", and it unpacks to an installable bundle of that version";
}

result<std::string> verify(const verify_request& request) {
  auto text = read_file_text(request.manifest);
  if (!text) return forward_error(text);
  auto archive = read_file_bytes(request.archive);
  if (!archive) return forward_error(archive);
  auto key = read_updater_public_key(request.public_key);
  if (!key) return forward_error(key);
  // release_to_check mostly holds views; the strings made here live until the full expression
  // ends, which is after check_release has returned.
  return check_release({*text, request.manifest.string(), *archive, request.archive.string(), *key,
                        request.public_key.string(), request.target});
}

}  // namespace korvandel::release
