/*
 * Recovers what a stopped installation left on disk. The staging folders are scanned for
 * directories by name, and each match must pass a lock and an ownership check before its set-aside
 * bundle is moved back, if needed, and the rest is deleted. The lock tells a live installation
 * from a dead one, since the kernel drops a flock once the process holding it is gone.
 */
#include "updater/install_leftovers.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <vector>

#include "updater/install_temp.hpp"

namespace korvandel::updater {

namespace fs = std::filesystem;

namespace {

// A dangling symbolic link counts as present, and so does a path whose inspection fails for a
// reason other than absence.
bool is_missing(const fs::path& path) {
  std::error_code ignored;
  return fs::symlink_status(path, ignored).type() == fs::file_type::not_found;
}

// The folders an installation stages in: beside the bundle, or the temporary directory.
std::vector<fs::path> staging_places(const fs::path& bundle_path) {
  std::vector<fs::path> places{bundle_path.parent_path()};
  if (auto base = temporary_base(); base && *base != places.front()) places.push_back(*base);
  return places;
}

// Paths are collected before removal starts, so nothing is deleted from under the iterator; an
// unreadable place gives an empty list.
std::vector<fs::path> leftovers_in(const fs::path& place) {
  std::vector<fs::path> found;
  std::error_code code;
  for (fs::directory_iterator it(place, code), end; !code && it != end; it.increment(code)) {
    const std::string name = it->path().filename().string();
    if (is_temporary_directory_name(name, backup_directory_prefix) ||
        is_temporary_directory_name(name, extraction_directory_prefix)) {
      found.push_back(it->path());
    }
  }
  return found;
}

}  // namespace

void remove_interrupted_install_leftovers(const fs::path& bundle_path) {
  const std::string name = bundle_path.filename().string();
  // The name ".app" alone (4 characters) is refused, while "A.app" (5) passes.
  if (name.size() <= 4 || !name.ends_with(".app")) return;

  for (const auto& place : staging_places(bundle_path)) {
    for (const auto& leftover : leftovers_in(place)) {
      // Held for as long as the directory is worked on; a running installation holds it.
      auto lock = directory_lock::try_lock(leftover);
      if (!lock) continue;
      struct stat info {};
      if (::fstat(lock->fd(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;

      const fs::path aside = leftover / moved_aside_name;
      // With a bundle in place, the set-aside copy is surplus and goes with its directory.
      if (is_missing(bundle_path) && !is_missing(aside) &&
          is_temporary_directory_name(leftover.filename().string(), backup_directory_prefix)) {
        // Never remove the only copy of the application.
        if (std::rename(aside.c_str(), bundle_path.c_str()) != 0) continue;
      }
      std::error_code ignored;
      fs::remove_all(leftover, ignored);
    }
  }
}

}  // namespace korvandel::updater
