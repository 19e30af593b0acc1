#pragma once
// Writing a release archive: the bundle as a gzip-compressed tar archive with one top-level
// directory.
#include <filesystem>
#include <vector>

#include "support/expected.hpp"
#include "tools/release/bundle_tree.hpp"

namespace korvandel::release {

// Writes `tree` (read_bundle_tree() of `bundle`, a canonical path) to the open file `fd`, every entry below a
// top-level directory named like the bundle, in the order of `tree`: permission bits,
// modification times (whole seconds) and link texts are kept, owners are not recorded.
// Fails when a file's size changes while it is read.
result<void> write_bundle_archive(const std::filesystem::path& bundle, const std::vector<tree_entry>& tree, int fd);

}  // namespace korvandel::release
