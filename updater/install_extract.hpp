#pragma once
// Unpacking a release archive held in memory.
#include <cstdint>
#include <filesystem>
#include <span>

#include "support/expected.hpp"

namespace korvandel::updater {

// Unpacks a gzip-compressed tar archive into `directory` (an existing, canonical directory),
// dropping the first path component of every entry and of every hard-link target. Fails
// without writing outside `directory` when an entry's path leaves it (an absolute rest or a
// ".." component) or when an entry would be written through a symbolic link, and fails after
// unpacking when a symbolic link leads out of `directory` (see check_links()).
result<void> extract_archive(std::span<const std::uint8_t> archive, const std::filesystem::path& directory);

}  // namespace korvandel::updater
