#pragma once
// The version a release is bound to. The manifest is not signed, so whoever answers for the
// update endpoint may announce any version and name any archive that was ever signed. The
// version it announces is believed only where the release itself says the same: in the
// Info.plist of the bundle it holds. A release that says otherwise is refused before it
// replaces anything, so an old release can never be passed off as a new one.
#include <filesystem>

#include "support/expected.hpp"
#include "support/semver.hpp"

namespace korvandel::updater {

// Succeeds when the unpacked bundle at `bundle` reports `announced` as its version. Versions
// are equal only with the same build metadata too: the update check orders by it, so any
// other version would be offered again at every start.
result<void> check_bundle_version(const std::filesystem::path& bundle, const semver::version& announced);

}  // namespace korvandel::updater
