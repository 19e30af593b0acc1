#include "updater/install.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <memory>
#include <utility>

#include "updater/app_bundle.hpp"
#include "updater/install_extract.hpp"
#include "updater/install_temp.hpp"
#include "updater/release_version.hpp"
#include "updater/shell_quote.hpp"

extern char** environ;

namespace korvandel::updater {
namespace {

namespace fs = std::filesystem;

error io_failure(std::string what, std::error_code code) {
  return error(std::move(what) + ": " + code.message(), code);
}

bool is_permission_error(std::error_code code) {
  return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
}

// The kernel or the bundle's file system cannot swap two paths in one step.
bool exchange_unsupported(std::error_code code) {
  return code == std::errc::invalid_argument || code == std::errc::function_not_supported;
}

bool same_file_system(const fs::path& first, const fs::path& second) {
  struct stat a {};
  struct stat b {};
  // When either cannot be inspected, the renames will report what is wrong.
  if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) return true;
  return a.st_dev == b.st_dev;
}

// Updates the bundle's modification time so that the system notices the new bundle. The
// outcome does not matter.
void touch(const fs::path& bundle_path) {
  char program[] = "touch";
  std::string target = bundle_path.string();
  char* argv[] = {program, target.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "touch", nullptr, nullptr, argv, environ) != 0) return;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Puts the moved-aside bundle back after the new one could not take its place. Returns
// false when the old bundle is still only in `aside`.
bool restore(const fs::path& aside, const fs::path& bundle_path, const install_environment& environment) {
  return !environment.rename(aside, bundle_path);
}

// Where the file system cannot swap in one step, once the running bundle was moved aside:
// clear the bundle path and move the new bundle there; on failure, the old bundle goes back.
result<void> move_into_place(const fs::path& extracted, const fs::path& aside, const fs::path& bundle_path,
                             const install_environment& environment, temporary_directory& backup) {
  error failure;
  std::error_code code;
  const bool leftover = fs::symlink_status(bundle_path, code).type() != fs::file_type::not_found;
  if (leftover) fs::remove_all(bundle_path, code);
  if (leftover && code) {
    failure = io_failure("cannot remove " + bundle_path.string(), code);
  } else if (code = environment.rename(extracted, bundle_path); code) {
    failure = io_failure("cannot move the new app to " + bundle_path.string(), code);
  } else {
    return {};
  }
  if (!restore(aside, bundle_path, environment)) {
    // Never delete the only copy of the installed app.
    backup.release();
    failure.message += "; the previous app was kept at " + aside.string();
  }
  return unexpected(std::move(failure));
}

// The bundle's folder needs administrator rights: one privileged shell command replaces the
// bundle, run on the main thread while this thread waits for its outcome.
result<void> replace_with_privileges(const fs::path& extracted, const fs::path& bundle_path,
                                     const install_environment& environment) {
  log(environment.log, log_level::debug, "app installation needs admin privileges");
  auto refused = [&]() -> result<void> {
    std::error_code ignored;
    fs::remove_all(extracted, ignored);
    return fail(std::string(privileged_install_failed), std::make_error_code(std::errc::permission_denied));
  };
  if (!environment.on_main_thread || !environment.run_privileged) return refused();

  // One-shot channel: the job owns the only sender, so a job dropped unrun closes it.
  auto sender = std::make_shared<std::promise<privileged_outcome>>();
  std::future<privileged_outcome> outcome = sender->get_future();
  const auto posted =
      environment.on_main_thread([sender, run = environment.run_privileged,
                                  command = replace_bundle_command(bundle_path.native(), extracted.native())] {
        sender->set_value(run(command));
      });
  sender.reset();
  if (!posted) return refused();
  try {
    if (outcome.get() != privileged_outcome::success) return refused();
  } catch (const std::future_error&) {
    return refused();
  }
  return {};
}

// Puts the extracted bundle at the bundle path. Swapped in one step where the file system
// can, so that the bundle path never lies empty (the old bundle ends up in the extraction
// directory); else moved aside and replaced with two renames. A permission error sends the
// installation down the administrator path.
result<void> replace(const fs::path& extracted, temporary_directory& backup, const fs::path& bundle_path,
                     const install_environment& environment) {
  std::error_code code = environment.exchange(extracted, bundle_path);
  if (!code) return {};
  if (exchange_unsupported(code)) {
    const fs::path aside = backup.path() / moved_aside_name;
    code = environment.rename(bundle_path, aside);
    if (!code) return move_into_place(extracted, aside, bundle_path, environment, backup);
  }
  if (is_permission_error(code)) return replace_with_privileges(extracted, bundle_path, environment);
  return unexpected(io_failure("cannot move " + bundle_path.string() + " aside", code));
}

}  // namespace

std::error_code rename_path(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return {errno, std::generic_category()};
}

std::error_code exchange_paths(const fs::path& first, const fs::path& second) {
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) return {};
  return {errno, std::generic_category()};
}

result<void> install(std::span<const std::uint8_t> archive, const fs::path& bundle_path,
                     const install_environment& environment) {
  auto base = temporary_base();
  if (!base) return forward_error(base);
  // Renames do not cross file systems: when the temporary directory lies on another one than
  // the bundle (a tmpfs /tmp), the directories go beside the bundle. Where the user may not
  // write there, they stay in the temporary directory, and only the administrator path
  // (which copies across file systems) can replace the bundle.
  fs::path place = *base;
  if (const fs::path folder = bundle_path.parent_path(); !same_file_system(*base, folder)) place = folder;
  bool privileged_only = false;
  auto backup_path = make_temporary_directory(place, backup_directory_prefix);
  if (!backup_path && place != *base && is_permission_error(backup_path.error().code)) {
    place = *base;
    privileged_only = true;
    backup_path = make_temporary_directory(place, backup_directory_prefix);
  }
  if (!backup_path) return forward_error(backup_path);
  temporary_directory backup(*backup_path);
  auto extraction_path = make_temporary_directory(place, extraction_directory_prefix);
  if (!extraction_path) return forward_error(extraction_path);
  temporary_directory extraction(*extraction_path);

  if (auto extracted = extract_archive(archive, extraction.path()); !extracted) return extracted;
  if (environment.bundle_version) {
    if (auto same = check_bundle_version(extraction.path(), *environment.bundle_version); !same) return same;
  }

  auto replaced = privileged_only ? replace_with_privileges(extraction.path(), bundle_path, environment)
                                  : replace(extraction.path(), backup, bundle_path, environment);
  if (!replaced) return replaced;
  touch(bundle_path);
  return {};
}

result<void> install(const update& record, std::span<const std::uint8_t> archive, privileged_runner run_privileged) {
  if (auto bundle = check_installable_bundle(record.bundle_path, record.executable_path); !bundle) return bundle;
  auto announced = semver::parse(record.version);
  if (!announced) return fail("the announced version `" + record.version + "` is not a semantic version");
  install_environment environment;
  environment.bundle_version = std::move(*announced);
  environment.on_main_thread = record.on_main_thread;
  environment.run_privileged = std::move(run_privileged);
  environment.log = record.log;
  return install(archive, record.bundle_path, environment);
}

}  // namespace korvandel::updater
