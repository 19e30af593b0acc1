#pragma once
// Clean-up after an installation that was interrupted (the process killed or the machine
// stopped while it ran).
#include <filesystem>

namespace korvandel::updater {

// Looks for the temporary directories an installation makes, beside the bundle and in the
// system temporary directory. When the bundle path is empty (the installation stopped between
// moving the bundle aside and moving the new one in), the moved-aside bundle is put back
// first. Then the directories are removed. Only directories named exactly as an installation
// names them, owned by this user and held by no running installation are touched, and
// nothing at all unless `bundle_path` names a ".app" directory. Best effort: what cannot be
// removed stays for the next start.
void remove_interrupted_install_leftovers(const std::filesystem::path& bundle_path);

}  // namespace korvandel::updater
