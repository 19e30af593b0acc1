#include "updater/bundle_links.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "support/os_error.hpp"

namespace korvandel::updater {

namespace fs = std::filesystem;

namespace {

// Whether `path` (relative, already normal) stays below the bundle.
bool stays_inside(const fs::path& relative) {
  return !relative.is_absolute() && (relative.empty() || *relative.begin() != "..");
}

// Where the link at `path` (below `root`, in a real directory) leads on the disk, following
// every link on the way as the system does; a part that does not exist is taken as named.
result<fs::path> physical_target(const fs::path& root, const std::string& path, const std::string& text) {
  constexpr int most_links = 40;
  // Without a trailing separator: a ".." below must climb to the parent, not strip the "/".
  fs::path current = root;
  if (const auto parent = fs::path(path).parent_path(); !parent.empty()) current /= parent;
  std::vector<fs::path> pending;  // components still to walk, the next one last
  const auto push_front = [&pending](const fs::path& target) {
    std::vector<fs::path> parts(target.begin(), target.end());
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push_front(text);
  int links = 1;
  while (!pending.empty()) {
    const fs::path part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "/") {
      current = "/";
    } else if (part == "..") {
      current = current.parent_path();
    } else {
      const fs::path next = current / part;
      struct stat info {};
      if (::lstat(next.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (++links > most_links) return os_failure("cannot follow " + (root / path).string(), ELOOP);
        std::string inner(static_cast<std::size_t>(info.st_size) + 1, '\0');
        const ssize_t n = ::readlink(next.c_str(), inner.data(), inner.size());
        if (n < 0) return os_failure("cannot read the symbolic link " + next.string(), errno);
        inner.resize(static_cast<std::size_t>(n));
        push_front(inner);
      } else {
        current = next;
      }
    }
  }
  return current;
}

}  // namespace

result<void> check_link(const fs::path& root, const std::string& path, const std::string& text) {
  const std::string where = (root / path).string();
  if (text.empty()) return fail(where + " is a symbolic link without a target");
  const fs::path target(text);
  // By its text: absolute, or climbing out from where it sits.
  const fs::path lexical = (fs::path(path).parent_path() / target).lexically_normal();
  // On the disk: a link may climb out through another one that names a directory higher up.
  auto physical = physical_target(root, path, text);
  if (!physical) return forward_error(physical);
  const fs::path from_root = physical->lexically_relative(root);
  if (target.is_absolute() || !stays_inside(lexical) || from_root.empty() || !stays_inside(from_root)) {
    return fail(where + " is a symbolic link to " + text + ", which is outside the bundle",
                std::make_error_code(std::errc::invalid_argument));
  }
  return {};
}

result<void> check_links(const fs::path& root) {
  std::error_code code;
  fs::recursive_directory_iterator it(root, code), end;
  for (; !code && it != end; it.increment(code)) {
    if (!it->is_symlink(code) || code) continue;
    const fs::path below = it->path().lexically_relative(root);
    const auto text = fs::read_symlink(it->path(), code);
    if (code) break;
    if (auto inside = check_link(root, below.generic_string(), text.string()); !inside) return inside;
  }
  if (code) return fail("cannot read " + root.string() + ": " + os_error_text(code), code);
  return {};
}

}  // namespace korvandel::updater
