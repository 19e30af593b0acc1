/*
 * Makes, recognises and locks the scratch directories an installation works in. Creation and name
 * checking share one alphabet and one suffix length, so a later clean-up recognises what an
 * earlier run made; changing either hides older directories from it. A temporary_directory takes
 * over a created path, tries to lock it at once and deletes it on destruction.
 */
#include "updater/install_temp.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "support/random.hpp"

namespace korvandel::updater {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view name_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t random_characters = 6;

// Must be called before anything else can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

result<fs::path> temporary_base() {
  std::error_code code;
  fs::path base = fs::temp_directory_path(code);
  if (!code) base = fs::canonical(base, code);
  if (code) return fail("cannot find the temporary directory: " + code.message(), code);
  return base;
}

result<fs::path> make_temporary_directory(const fs::path& parent, std::string_view prefix) {
  // Only a taken name is worth another try; any other mkdir() error, such as a missing parent,
  // ends the loop at once.
  constexpr int attempts = 64;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string name(prefix);
    for (std::size_t i = 0; i < random_characters; ++i) {
      auto n = random::u32();
      if (!n) return forward_error(n);
      // The remainder keeps the index inside the 62 characters: 64 % 62 is 2, which gives C.
      name += name_alphabet[*n % name_alphabet.size()];
    }
    fs::path candidate = parent / name;
    if (::mkdir(candidate.c_str(), 0700) == 0) return candidate;
    if (errno != EEXIST) {
      const std::error_code code = last_error();
      return fail("cannot create the temporary directory " + candidate.string() + ": " + code.message(), code);
    }
  }
  return fail("cannot create a temporary directory in " + parent.string() + ": every name tried was taken",
              std::make_error_code(std::errc::file_exists));
}

bool is_temporary_directory_name(std::string_view name, std::string_view prefix) {
  // With the 17-character backup prefix only names of exactly 23 characters pass, so a longer name
  // that merely starts alike is rejected.
  if (!name.starts_with(prefix) || name.size() != prefix.size() + random_characters) return false;
  return name.substr(prefix.size()).find_first_not_of(name_alphabet) == std::string_view::npos;
}

result<directory_lock> directory_lock::try_lock(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const std::error_code code = last_error();
    return fail("cannot open " + path.string() + ": " + code.message(), code);
  }
  // Owning the descriptor before flock() is tried means that the failure return below closes it.
  directory_lock lock(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const std::error_code code = last_error();
    return fail("cannot lock " + path.string() + ": " + code.message(), code);
  }
  return lock;
}

directory_lock& directory_lock::operator=(directory_lock&& other) noexcept {
  if (this != &other) {
    // Closing the descriptor held so far gives up its lock, which would otherwise stay held with
    // no owner.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

directory_lock::~directory_lock() {
  if (fd_ >= 0) ::close(fd_);
}

temporary_directory::temporary_directory(fs::path path) : path_(std::move(path)) {
  // Between mkdir() and this lock another instance's clean-up could take the new directory;
  // the installation then fails on the missing directory and leaves the bundle as it was.
  if (auto lock = directory_lock::try_lock(path_)) lock_.emplace(std::move(*lock));
}

temporary_directory::~temporary_directory() {
  // An empty path marks a released directory. Otherwise the lock outlasts the removal, because
  // members are destroyed after this body.
  if (path_.empty()) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace korvandel::updater
