/*
 * Writes a file under a random hidden name in the target's directory and moves it into place on
 * commit(). Staying in one directory keeps both names on one file system, which rename and link
 * need. create() opens the temporary file, write() may be called repeatedly to append to it, and
 * commit() closes it, so writing has to be finished by then. An object destroyed without a
 * successful commit removes its temporary file.
 */
#include "tools/release/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "support/random.hpp"
#include "tools/release/file_descriptor.hpp"
#include "support/os_error.hpp"

namespace korvandel::release {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view name_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

unexpected<error> already_there(const fs::path& path) {
  return fail(path.string() + " already exists (add --force to replace it)",
              std::make_error_code(std::errc::file_exists));
}

void sync_directory(const fs::path& directory) {
  const file_descriptor opened(::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (opened.valid()) ::fsync(opened.get());  // best effort: the rename itself has happened
}

}  // namespace

result<void> refuse_existing(const fs::path& path, bool force, std::initializer_list<fs::path> inputs) {
  struct stat info {};
  // lstat looks at the name itself, so a dangling symbolic link counts as something there, and a
  // link to a directory is not taken for a directory.
  if (::lstat(path.c_str(), &info) != 0) return {};
  if (S_ISDIR(info.st_mode)) {
    return fail(path.string() + " is a directory", std::make_error_code(std::errc::is_a_directory));
  }
  if (!force) return already_there(path);
  for (const auto& input : inputs) {
    std::error_code code;
    // equivalent follows links and compares the files themselves, so another spelling of an input
    // is caught; an input that does not exist cannot match.
    if (fs::equivalent(path, input, code) && !code) {
      return fail(path.string() + " is also an input; it cannot be the output",
                  std::make_error_code(std::errc::file_exists));
    }
  }
  return {};
}

result<output_file> output_file::create(fs::path path, bool force, unsigned mode) {
  if (auto free = refuse_existing(path, force); !free) return forward_error(free);
  const fs::path directory = path.parent_path();
  constexpr int attempts = 64;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string name = "." + path.filename().string() + ".tmp-";
    for (int i = 0; i < 6; ++i) {
      auto n = random::u32();
      if (!n) return forward_error(n);
      name += name_alphabet[*n % name_alphabet.size()];
    }
    fs::path temporary = directory / name;
    // O_EXCL makes the open fail if the name is taken, even by a link, so an existing file is not
    // written to; only that failure is worth another random name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return output_file(std::move(path), std::move(temporary), fd, force);
    if (errno != EEXIST) return os_failure("cannot create a file beside " + path.string(), errno);
  }
  return fail("cannot create a file beside " + path.string() + ": every name tried was taken",
              std::make_error_code(std::errc::file_exists));
}

// The moved-from object gives up the descriptor and counts as committed, so that its destructor
// neither closes the file nor removes it.
output_file::output_file(output_file&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      force_(other.force_),
      committed_(std::exchange(other.committed_, true)) {}

output_file::~output_file() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

result<void> output_file::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure("cannot write " + path_.string(), errno);
    }
    // write may take fewer bytes than asked, so the loop goes on with the rest: after 4096 of
    // 10000 bytes, 5904 remain.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

result<void> output_file::write(std::string_view text) {
  return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

result<void> output_file::commit() {
  if (::fsync(fd_) != 0) return os_failure("cannot write " + path_.string(), errno);
  // The descriptor is given up before close, so that the destructor cannot close the same number
  // again after a failure.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return os_failure("cannot write " + path_.string(), errno);

  if (force_) {
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return os_failure("cannot write " + path_.string(), errno);
  } else if (::link(temporary_.c_str(), path_.c_str()) == 0) {
    // A new name for the finished file, made only if the path is free; the temporary
    // name goes away.
    ::unlink(temporary_.c_str());
  } else if (errno == EEXIST) {
    return already_there(path_);
  } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
    // A file system without hard links: look, then rename.
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0) return already_there(path_);
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) return os_failure("cannot write " + path_.string(), errno);
  } else {
    return os_failure("cannot write " + path_.string(), errno);
  }
  // Set only once the file has its final name; each earlier return leaves the temporary file to
  // the destructor.
  committed_ = true;
  sync_directory(path_.parent_path());
  return {};
}

}  // namespace korvandel::release
