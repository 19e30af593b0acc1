/*
 * Reads a whole file into a byte vector or a string through one shared template. It reads until
 * the end of the file and uses the reported size only as a hint, so a file that grows meanwhile
 * and a pipe are handled too.
 */
#include "tools/release/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tools/release/file_descriptor.hpp"
#include "support/os_error.hpp"

namespace korvandel::release {

namespace {

unexpected<error> cannot_read(const std::filesystem::path& path, int number) {
  return os_failure("cannot read " + path.string(), number);
}

template <class Buffer>
result<Buffer> read_whole(const std::filesystem::path& path) {
  const file_descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return cannot_read(path, errno);
  const int fd = file.get();
  struct stat info {};
  if (::fstat(fd, &info) != 0) return cannot_read(path, errno);
  // Opening a directory for reading succeeds on Linux, so it is turned away here with the fitting
  // reason.
  if (S_ISDIR(info.st_mode)) return cannot_read(path, EISDIR);
  Buffer out;
  // Only regular files report a useful size; reserving it spares repeated growth.
  if (S_ISREG(info.st_mode)) out.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return cannot_read(path, errno);
    }
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

}  // namespace

result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
  return read_whole<std::vector<std::uint8_t>>(path);
}

result<std::string> read_file_text(const std::filesystem::path& path) { return read_whole<std::string>(path); }

}  // namespace korvandel::release
