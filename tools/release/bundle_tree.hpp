#pragma once
// The entries of an application bundle on disk, as they go into a release archive and come
// back out of it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::release {

struct tree_entry {
  enum class kind { directory, file, symlink };
  std::string path;  // below the bundle, "/"-separated; empty for the bundle directory itself
  kind type = kind::file;
  unsigned mode = 0;       // permission bits
  std::uint64_t size = 0;  // of a file
  std::string link;        // a symbolic link's text
  std::int64_t mtime = 0;  // seconds
};

// The bundle directory first, then every entry below it, depth first, names in byte order.
// Symbolic links are not followed. Fails on other kinds of file (devices, pipes, sockets)
// and on symbolic links that lead out of the bundle, by their text or on the disk.
result<std::vector<tree_entry>> read_bundle_tree(const std::filesystem::path& bundle);

// Empty when both trees hold the same entries with the same type, permission bits, link
// text and file content; otherwise a description of the first difference.
result<std::string> tree_difference(const std::filesystem::path& first_root, const std::vector<tree_entry>& first,
                                    const std::filesystem::path& second_root, const std::vector<tree_entry>& second);

}  // namespace korvandel::release
