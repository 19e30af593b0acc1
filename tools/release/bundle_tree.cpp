/*
 * Lists a bundle directory as a flat vector of entries and compares two such lists. walk records
 * one path, then calls itself for the sorted names below it, so a directory stands before its
 * contents and equal trees give equal sequences. tree_difference depends on that order: it steps
 * through both lists with one index and opens files only once path, type, mode and size agree.
 */
#include "tools/release/bundle_tree.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/os_error.hpp"
#include "tools/release/file_descriptor.hpp"
#include "updater/bundle_links.hpp"

namespace korvandel::release {

namespace fs = std::filesystem;

namespace {

// Appends the entry for root/relative and, for a directory, everything under it. On failure `out`
// keeps the entries gathered so far, so the caller must discard it.
result<void> walk(const fs::path& root, const std::string& relative, std::vector<tree_entry>& out) {
  const fs::path at = relative.empty() ? root : root / relative;
  struct stat info {};
  // lstat describes a link itself rather than its target, which is what lets the link branch below
  // be reached.
  if (::lstat(at.c_str(), &info) != 0) return os_failure("cannot read " + at.string(), errno);

  tree_entry entry;
  entry.path = relative;
  // Drops the file type and the setuid, setgid and sticky bits: 04755 is recorded as 0755.
  entry.mode = static_cast<unsigned>(info.st_mode) & 0777;
  entry.mtime = info.st_mtim.tv_sec;
  if (S_ISDIR(info.st_mode)) {
    entry.type = tree_entry::kind::directory;
  } else if (S_ISREG(info.st_mode)) {
    entry.type = tree_entry::kind::file;
    entry.size = static_cast<std::uint64_t>(info.st_size);
  } else if (S_ISLNK(info.st_mode)) {
    entry.type = tree_entry::kind::symlink;
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), text.data(), text.size());
    if (n < 0) return os_failure("cannot read the symbolic link " + at.string(), errno);
    // readlink adds no terminator and reports the length, so the spare zero bytes are cut off
    // here.
    text.resize(static_cast<std::size_t>(n));
    // The link is checked before it joins the list, and one refused link ends the whole walk.
    if (auto inside = updater::check_link(root, relative, text); !inside) return forward_error(inside);
    entry.link = std::move(text);
  } else {
    return fail(at.string() + " is neither a directory, a file nor a symbolic link",
                std::make_error_code(std::errc::invalid_argument));
  }
  const bool directory = entry.type == tree_entry::kind::directory;
  out.push_back(std::move(entry));
  if (!directory) return {};

  std::vector<std::string> names;
  std::error_code code;
  for (fs::directory_iterator it(at, code), end; !code && it != end; it.increment(code)) {
    names.push_back(it->path().filename().string());
  }
  // An error ends the loop just as the last name does; without this test a half-read directory
  // would pass for a complete one.
  if (code) return fail("cannot list " + at.string() + ": " + os_error_text(code), code);
  // The file system lists names in no fixed order; sorting makes the result repeatable and
  // comparable.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    std::string below = relative;
    if (!below.empty()) below += '/';
    below += name;
    if (auto walked = walk(root, below, out); !walked) return walked;
  }
  return {};
}

// Reads up to `size` bytes, fewer only at the end of the file.
ssize_t read_full(int fd, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return n;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Compares two files block by block. Two equal files of 300 KiB compare 256 KiB, then 44 KiB, then
// get zero from both and return true.
result<bool> same_content(const fs::path& first, const fs::path& second) {
  const file_descriptor a(::open(first.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!a.valid()) return os_failure("cannot read " + first.string(), errno);
  const file_descriptor b(::open(second.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!b.valid()) return os_failure("cannot read " + second.string(), errno);
  constexpr std::size_t chunk = std::size_t{256} * 1024;
  std::vector<char> x(chunk), y(chunk);
  for (;;) {
    // Filling the block on both sides matters: a plain read may return less than asked, and a
    // short read on one side would look like a difference.
    const ssize_t n = read_full(a.get(), x.data(), chunk);
    if (n < 0) return os_failure("cannot read " + first.string(), errno);
    const ssize_t m = read_full(b.get(), y.data(), chunk);
    if (m < 0) return os_failure("cannot read " + second.string(), errno);
    // The lengths are compared first, so memcmp sees only bytes that both reads filled.
    if (n != m || std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0) return false;
    if (n == 0) return true;
  }
}

const char* kind_name(tree_entry::kind kind) {
  switch (kind) {
    case tree_entry::kind::directory:
      return "a directory";
    case tree_entry::kind::file:
      return "a file";
    case tree_entry::kind::symlink:
      return "a symbolic link";
  }
  return "?";
}

// The bundle directory has an empty path, which would leave a message without a subject.
std::string shown(const std::string& path) { return path.empty() ? "the bundle directory" : path; }

}  // namespace

result<std::vector<tree_entry>> read_bundle_tree(const fs::path& bundle) {
  std::error_code code;
  // Resolves links in the bundle's own path, so that walk sees the directory itself even when
  // `bundle` names a link to it.
  const fs::path root = fs::canonical(bundle, code);
  if (code) return fail("cannot read " + bundle.string() + ": " + os_error_text(code), code);
  std::vector<tree_entry> out;
  if (auto walked = walk(root, "", out); !walked) return forward_error(walked);
  return out;
}

result<std::string> tree_difference(const fs::path& first_root, const std::vector<tree_entry>& first,
                                    const fs::path& second_root, const std::vector<tree_entry>& second) {
  for (std::size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
    const auto only_in = [](const std::string& path, const fs::path& root) {
      return path + " is only in " + root.string();
    };
    // One list has run out while all earlier pairs agreed: with 3 and 4 entries, i = 3 reports
    // second[3].
    if (i >= first.size()) return only_in(second[i].path, second_root);
    if (i >= second.size()) return only_in(first[i].path, first_root);
    const auto& a = first[i];
    const auto& b = second[i];
    if (a.path != b.path) return a.path < b.path ? only_in(a.path, first_root) : only_in(b.path, second_root);
    if (a.type != b.type) return shown(a.path) + " is " + kind_name(a.type) + " and " + kind_name(b.type);
    if (a.type != tree_entry::kind::symlink && a.mode != b.mode) {
      // Room enough for any two values: 11 octal digits each for 32 bits, 5 characters between
      // them and the terminator make 28.
      char modes[32];
      (void)std::snprintf(modes, sizeof modes, "%04o and %04o", a.mode, b.mode);
      return shown(a.path) + " has the modes " + modes;
    }
    if (a.link != b.link) return shown(a.path) + " links to " + a.link + " and " + b.link;
    if (a.type == tree_entry::kind::file) {
      // Files of unequal size are known to differ without being opened.
      auto same = a.size == b.size ? same_content(first_root / a.path, second_root / b.path) : result<bool>(false);
      if (!same) return forward_error(same);
      if (!*same) return shown(a.path) + " has other content";
    }
  }
  return std::string();
}

}  // namespace korvandel::release
