#pragma once
// The version a release is bound to. The manifest is not signed, so whoever answers for the
// update endpoint may announce any version and name any archive that was ever signed. The
// version it announces is believed only where the release itself says the same: in the
// trusted comment of its signature, where korvandel-release writes it, and in the
// Info.plist of the bundle it holds. A release that says otherwise is refused before it
// replaces anything, so an old release can never be passed off as a new one.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/expected.hpp"
#include "support/semver.hpp"

namespace korvandel::updater {

// The field of a trusted comment (fields are separated by tabs) that names the release's
// version, as the signer writes it: "version:1.2.0".
[[nodiscard]] std::string signed_version_field(const semver::version& version);

// Succeeds when a verified trusted comment names no version (a signature made before
// versions were signed), or names the `announced` version (the manifest's, as text) in every
// version field it has. Versions are equal only with the same build metadata too: the update
// check orders by it, so any other version would be offered again at every start.
result<void> check_signed_version(std::string_view trusted_comment, std::string_view announced);

// Succeeds when the unpacked bundle at `bundle` reports `announced` as its version.
result<void> check_bundle_version(const std::filesystem::path& bundle, const semver::version& announced);

}  // namespace korvandel::updater
