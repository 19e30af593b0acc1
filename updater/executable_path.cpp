/*
 * Finds the path the process was started by, refuses it if a symbolic link lies anywhere along it,
 * and derives the install directory from an executable path. The reported path goes through the
 * link check once, and the outcome is kept for the process. The link check and the bundle lookup
 * both climb directories with the same parent helper.
 */
#include "updater/executable_path.hpp"

#include <sys/auxv.h>

#include <optional>
#include <system_error>

namespace korvandel::updater {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> parent_of(const fs::path& path) {
  // The parent of "/" is "/" itself, so without the root test the climb in
  // checked_executable_path() would never end.
  if (path.empty() || path == path.root_path() || !path.has_parent_path()) return std::nullopt;
  return path.parent_path();
}

// The path the program was started by (symbolic links left as they were); the kernel's
// resolved link as a fallback.
result<fs::path> reported_executable_path() {
  // The kernel's link is already resolved, so a symbolic link used at start shows only in this
  // name.
  if (const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN)); name && *name) return fs::path(name);
  std::error_code ec;
  auto resolved = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot read the executable path /proc/self/exe: " + ec.message(), ec);
  return resolved;
}

}  // namespace

result<fs::path> checked_executable_path(const fs::path& reported) {
  std::error_code ec;
  const fs::path path = fs::absolute(reported, ec).lexically_normal();
  if (ec) return fail("cannot make the executable path " + reported.string() + " absolute: " + ec.message(), ec);
  for (std::optional<fs::path> at = path; at; at = parent_of(*at)) {
    // symlink_status() describes the link itself; status() would follow it and hide it.
    const auto status = fs::symlink_status(*at, ec);
    if (ec) return fail("cannot inspect the executable path " + path.string() + ": " + ec.message(), ec);
    if (status.type() == fs::file_type::symlink) {
      return fail("the executable path " + path.string() + " is or lies under the symbolic link " + at->string(),
                  std::make_error_code(std::errc::invalid_argument));
    }
  }
  return path;
}

result<fs::path> starting_executable_path() {
  // Concurrent first callers wait for this one initialisation.
  static const result<fs::path> established = [] {
    auto reported = reported_executable_path();
    return reported ? checked_executable_path(*reported) : reported;
  }();
  return established;
}

result<fs::path> bundle_path_for(const fs::path& executable) {
  auto directory = parent_of(executable);
  if (directory && directory->filename() == "MacOS") {
    // "/a/X.app/Contents/MacOS/x" gives "/a/X.app"; "/a/MacOS/x" stays at "/a/MacOS".
    if (auto contents = parent_of(*directory); contents && contents->filename() == "Contents") {
      directory = parent_of(*contents);
    }
  }
  if (!directory) return fail("Failed to determine updater package extract path.");
  return *directory;
}

}  // namespace korvandel::updater
