#include "updater/install.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <future>
#include <memory>
#include <utility>

#include "updater/install_extract.hpp"
#include "updater/install_temp.hpp"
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

result<fs::path> temporary_base() {
  std::error_code code;
  fs::path base = fs::temp_directory_path(code);
  if (code) return unexpected(io_failure("cannot find the temporary directory", code));
  // Canonical, so that no symbolic link lies on the way to the extracted files.
  base = fs::canonical(base, code);
  if (code) return unexpected(io_failure("cannot resolve the temporary directory", code));
  return base;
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

// Step after the running bundle was moved aside: clear the bundle path and move the new
// bundle there; on failure, the old bundle goes back.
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

}  // namespace

std::error_code rename_path(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return {errno, std::generic_category()};
}

result<void> install(std::span<const std::uint8_t> archive, const fs::path& bundle_path,
                     const install_environment& environment) {
  auto base = temporary_base();
  if (!base) return unexpected(std::move(base).error());
  auto backup_path = make_temporary_directory(*base, "orbel_current_app");
  if (!backup_path) return unexpected(std::move(backup_path).error());
  temporary_directory backup(*backup_path);
  auto extraction_path = make_temporary_directory(*base, "orbel_updated_app");
  if (!extraction_path) return unexpected(std::move(extraction_path).error());
  temporary_directory extraction(*extraction_path);

  if (auto extracted = extract_archive(archive, extraction.path()); !extracted) return extracted;

  const fs::path aside = backup.path() / "current_app";
  if (const std::error_code moved = environment.rename(bundle_path, aside); moved) {
    if (is_permission_error(moved)) {
      if (auto replaced = replace_with_privileges(extraction.path(), bundle_path, environment); !replaced) {
        return replaced;
      }
    } else {
      return unexpected(io_failure("cannot move " + bundle_path.string() + " aside", moved));
    }
  } else if (auto placed = move_into_place(extraction.path(), aside, bundle_path, environment, backup); !placed) {
    return placed;
  }
  touch(bundle_path);
  return {};
}

result<void> install(const update& record, std::span<const std::uint8_t> archive, privileged_runner run_privileged) {
  install_environment environment;
  environment.on_main_thread = record.on_main_thread;
  environment.run_privileged = std::move(run_privileged);
  environment.log = record.log;
  return install(archive, record.bundle_path, environment);
}

}  // namespace korvandel::updater
