#pragma once
// Installation: replaces the application bundle on disk with the bundle inside a verified
// release archive (a gzip-compressed tar archive with one top-level directory).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "support/expected.hpp"
#include "support/semver.hpp"
#include "updater/log.hpp"
#include "updater/update.hpp"

namespace korvandel::updater {

// What became of a shell command run with administrator rights.
enum class privileged_outcome { success, refused, failure };

// Runs a shell command with administrator rights (it may show the system's authorisation
// prompt). Called on the main thread.
using privileged_runner = std::function<privileged_outcome(const std::string& shell_command)>;

// rename(2) of one path to another; an empty code on success.
std::error_code rename_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Swaps two existing paths in one step (renameat2 with RENAME_EXCHANGE); an empty code on
// success, EINVAL or ENOSYS where the file system or the kernel cannot.
std::error_code exchange_paths(const std::filesystem::path& first, const std::filesystem::path& second);

// The outside world an installation talks to.
struct install_environment {
  // Posts a job to the main thread's event loop; fails when the loop cannot take it.
  main_thread_hook on_main_thread;
  privileged_runner run_privileged;
  // Renames a path and swaps two; replaced in tests to make them fail.
  std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)> rename = rename_path;
  std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)> exchange = exchange_paths;
  log_sink log;
  // The version the archive's bundle must report (its Info.plist's CFBundleShortVersionString),
  // checked once it is unpacked and before anything is replaced; not checked when absent.
  std::optional<semver::version> bundle_version;
};

// The text of the error when the administrator path does not replace the bundle.
inline constexpr std::string_view privileged_install_failed = "Failed to move the new app into place";

// Replaces the directory `bundle_path` with the archive's bundle, whatever that directory is:
// callers acting for the running program use the overload below, which checks it first.
// The archive is unpacked into a temporary directory, in the system temporary directory or,
// when that lies on another file system, beside the bundle (renames do not cross file
// systems), then swapped with the bundle. Blocks until done; on the administrator path it
// waits for the main thread, which must not wait for this call. Errors carry the operating
// system's code ("permission denied", "no space left on device", ...).
result<void> install(std::span<const std::uint8_t> archive, const std::filesystem::path& bundle_path,
                     const install_environment& environment);

// The same for the bundle path, main-thread hook and log of an update record, after
// check_installable_bundle() has found the record's bundle path to be the running program's
// bundle; otherwise it fails before anything on disk is touched. The archive's bundle must
// report the record's version.
result<void> install(const update& record, std::span<const std::uint8_t> archive, privileged_runner run_privileged);

}  // namespace korvandel::updater
