#include "updater/relaunch.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <system_error>

#include "updater/app_bundle.hpp"
#include "updater/executable_path.hpp"

extern char** environ;

namespace korvandel::updater {

namespace fs = std::filesystem;

std::vector<std::string> process_arguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> arguments;
  for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
  return arguments;
}

fs::path relaunch_program(const fs::path& executable) {
  const fs::path macos = executable.parent_path();
  const fs::path contents = macos.parent_path();
  if (macos.filename() == "MacOS" && contents.filename() == "Contents") {
    const std::string name = bundle_executable_name(contents / "Info.plist");
    if (!name.empty()) return fs::path(macos.native() + "/" + name);
  }
  return executable;
}

result<void> start_program(const fs::path& program, std::span<const std::string> arguments) {
  std::vector<std::string> words;
  words.reserve(arguments.size() + 1);
  words.push_back(program.native());
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // Only the arguments, the environment and the standard streams pass to the new process:
  // other descriptors are closed, and signal mask and handlers start afresh.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int status = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) {
    const std::error_code code(status, std::generic_category());
    return fail("cannot start " + program.string() + ": " + code.message(), code);
  }
  return {};
}

void relaunch(std::span<const std::string> arguments, const log_sink& log) {
  if (auto executable = starting_executable_path(); executable) {
    const auto rest = arguments.empty() ? arguments : arguments.subspan(1);
    if (auto started = start_program(relaunch_program(*executable), rest); !started) {
      updater::log(log, log_level::error, "failed to restart app: " + started.error().message);
    }
  }
  // The clean-up already ran; worker threads may still be alive, so no static destructors
  // run here that could race them and turn the exit status into a crash.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace korvandel::updater
