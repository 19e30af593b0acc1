/*
 * Streams a list of tree entries through libarchive into a gzip-compressed pax tar on a descriptor
 * the caller has opened. write_bundle_archive sets up the writer once, then writes a header for
 * each entry and hands regular files to write_file_data for their contents. Sizes come from the
 * earlier tree walk and go into the header before the file is read, so the two have to agree. An
 * error ends the work at once and leaves a partial archive on the descriptor, so the output counts
 * only when the function succeeds.
 */
#include "tools/release/bundle_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tools/release/file_descriptor.hpp"
#include "support/os_error.hpp"

namespace korvandel::release {

namespace fs = std::filesystem;

namespace {

struct writer_deleter {
  void operator()(struct archive* a) const { archive_write_free(a); }
};
struct entry_deleter {
  void operator()(struct archive_entry* e) const { archive_entry_free(e); }
};
using writer_ptr = std::unique_ptr<struct archive, writer_deleter>;
using entry_ptr = std::unique_ptr<struct archive_entry, entry_deleter>;

// The text belongs to the archive object, so this has to run before the writer is freed.
// libarchive may leave the text null and the number zero or negative; the code then falls back to
// a plain I/O error, whose own message is used when there is no text.
unexpected<error> archive_failure(struct archive* a, const std::string& what) {
  const char* text = archive_error_string(a);
  const int number = archive_errno(a);
  const std::error_code code =
      number > 0 ? std::error_code(number, std::generic_category()) : std::make_error_code(std::errc::io_error);
  return fail(what + ": " + (text != nullptr ? text : code.message()), code);
}

// Copies one file as the data of the entry whose header was just written; `size` is the size that
// header promised.
result<void> write_file_data(struct archive* out, const fs::path& path, std::uint64_t size) {
  const file_descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) return os_failure("cannot read " + path.string(), errno);
  std::vector<char> buffer(std::size_t{256} * 1024);
  std::uint64_t written = 0;
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_failure("cannot read " + path.string(), errno);
    if (n == 0) break;
    written += static_cast<std::uint64_t>(n);
    // Stops at the first excess byte, before this block reaches the archive. With a size of 10, a
    // file grown to 12 leaves written at 12 and one cut to 8 leaves it at 8; both fail the
    // comparison below.
    if (written > size) break;
    if (archive_write_data(out, buffer.data(), static_cast<std::size_t>(n)) != n) {
      return archive_failure(out, "cannot write the archive");
    }
  }
  if (written != size) return fail(path.string() + " changed while it was packed");
  return {};
}

}  // namespace

result<void> write_bundle_archive(const fs::path& bundle, const std::vector<tree_entry>& tree, int fd) {
  writer_ptr out(archive_write_new());
  if (!out) return fail("cannot set up the archive writer", std::make_error_code(std::errc::not_enough_memory));
  if (archive_write_add_filter_gzip(out.get()) != ARCHIVE_OK ||
      archive_write_set_format_pax_restricted(out.get()) != ARCHIVE_OK) {
    return archive_failure(out.get(), "cannot set up the archive writer");
  }
  // No time stamp in the gzip header: the same bundle makes the same archive.
  archive_write_set_filter_option(out.get(), "gzip", "timestamp", nullptr);
  if (archive_write_open_fd(out.get(), fd) != ARCHIVE_OK) return archive_failure(out.get(), "cannot write the archive");

  const std::string top = bundle.filename().string();
  for (const auto& item : tree) {
    entry_ptr entry(archive_entry_new());
    if (!entry) return fail("cannot set up the archive writer", std::make_error_code(std::errc::not_enough_memory));
    // For a bundle directory App.app, the entry with the empty path becomes "App.app" and bin/run
    // becomes "App.app/bin/run".
    const std::string name = item.path.empty() ? top : top + "/" + item.path;
    archive_entry_copy_pathname(entry.get(), name.c_str());
    archive_entry_set_mtime(entry.get(), item.mtime, 0);
    switch (item.type) {
      case tree_entry::kind::directory:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case tree_entry::kind::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.size));
        break;
      case tree_entry::kind::symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_copy_symlink(entry.get(), item.link.c_str());
        break;
    }
    // Links get a fixed mode, as their own permission bits mean nothing on Linux.
    archive_entry_set_perm(entry.get(), item.type == tree_entry::kind::symlink ? 0777 : item.mode);
    // libarchive's status codes fall as they get worse, so a warning is let through and only a
    // failed or fatal header stops the archive.
    if (archive_write_header(out.get(), entry.get()) < ARCHIVE_WARN) {
      return archive_failure(out.get(), "cannot write " + name + " to the archive");
    }
    if (item.type == tree_entry::kind::file) {
      const fs::path source = item.path.empty() ? bundle : bundle / item.path;
      if (auto data = write_file_data(out.get(), source, item.size); !data) return data;
    }
  }
  // Closing writes out what the compressor still holds and the end of the archive. The deleter
  // would close it too, but would drop the result and hide a full disk.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return archive_failure(out.get(), "cannot write the archive");
  return {};
}

}  // namespace korvandel::release
