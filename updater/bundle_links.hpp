#pragma once
// Symbolic links inside a bundle directory, which may lead only to somewhere inside it.
#include <filesystem>
#include <string>

#include "support/expected.hpp"

namespace korvandel::updater {

// The link at `path` (below `root`, "/"-separated) whose text is `text`: fails when it leads
// out of `root`, by its text (absolute, or climbing out from where it sits) or on the disk
// (through another link that names a directory higher up), and when it has no text.
result<void> check_link(const std::filesystem::path& root, const std::string& path, const std::string& text);

// Every symbolic link below `root` (a canonical directory), checked as check_link() does.
// Links are not followed while walking.
result<void> check_links(const std::filesystem::path& root);

}  // namespace korvandel::updater
