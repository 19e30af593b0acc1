#include "updater/install_extract.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "updater/bundle_links.hpp"

namespace korvandel::updater {
namespace {

namespace fs = std::filesystem;

// The compressed bytes are handed to the reader in slices of this size.
constexpr std::size_t read_buffer_size = 32 * 1024;

struct memory_source {
  std::span<const std::uint8_t> bytes;
  std::size_t offset = 0;
};

la_ssize_t read_slice(struct archive*, void* client, const void** buffer) {
  auto* source = static_cast<memory_source*>(client);
  const std::size_t size = std::min(read_buffer_size, source->bytes.size() - source->offset);
  *buffer = source->bytes.data() + source->offset;
  source->offset += size;
  return static_cast<la_ssize_t>(size);
}

struct reader_deleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
struct writer_deleter {
  void operator()(struct archive* a) const { archive_write_free(a); }
};
using reader_ptr = std::unique_ptr<struct archive, reader_deleter>;
using writer_ptr = std::unique_ptr<struct archive, writer_deleter>;

std::error_code io_code(int number) {
  return number > 0 ? std::error_code(number, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

error archive_failure(struct archive* a, std::string_view what) {
  const char* text = archive_error_string(a);
  const std::error_code code = io_code(archive_errno(a));
  std::string message = std::string(what) + ": " + (text != nullptr ? text : code.message());
  // libarchive's text names the step ("Write failed"); the system's reason follows it.
  if (text != nullptr && archive_errno(a) > 0) message += ": " + code.message();
  return error(std::move(message), code);
}

// The part of an entry's path below the top-level directory. Empty for the top-level
// directory itself.
result<fs::path> path_below_top(const char* raw) {
  if (raw == nullptr) return fail("archive entry without a readable path", std::make_error_code(std::errc::io_error));
  const fs::path whole(raw);
  fs::path rest;
  bool first = true;
  for (const auto& part : whole) {
    if (first) {
      first = false;
      continue;
    }
    if (part == "..") {
      return fail("archive entry leaves the extraction directory: " + std::string(raw),
                  std::make_error_code(std::errc::invalid_argument));
    }
    if (part.empty() || part == ".") continue;
    rest /= part;
  }
  if (rest.is_absolute()) {
    return fail("archive entry leaves the extraction directory: " + std::string(raw),
                std::make_error_code(std::errc::invalid_argument));
  }
  return rest;
}

// Creates the missing directories between `root` and `relative`'s parent, refusing to go
// through anything that is not a real directory (a symbolic link in particular).
result<void> make_parent_directories(const fs::path& root, const fs::path& relative) {
  fs::path current = root;
  for (const auto& part : relative.parent_path()) {
    current /= part;
    struct stat info {};
    if (::lstat(current.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      const bool link = S_ISLNK(info.st_mode);
      return fail((link ? "cannot extract through a symbolic link: " : "not a directory: ") + current.string(),
                  std::make_error_code(link ? std::errc::too_many_symbolic_link_levels : std::errc::not_a_directory));
    }
    if (errno != ENOENT) {
      const std::error_code code(errno, std::generic_category());
      return fail("cannot inspect " + current.string() + ": " + code.message(), code);
    }
    if (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) {
      const std::error_code code(errno, std::generic_category());
      return fail("cannot create directory " + current.string() + ": " + code.message(), code);
    }
  }
  return {};
}

result<void> copy_data(struct archive* in, struct archive* out) {
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(in, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return {};
    if (status < ARCHIVE_WARN) return unexpected(archive_failure(in, "cannot read the archive"));
    // A write that fails (no space left, an I/O error) is only a warning to libarchive, which
    // then pads the file to its full size with a hole: anything but success is a failure.
    if (archive_write_data_block(out, block, size, offset) < ARCHIVE_OK) {
      return unexpected(archive_failure(out, "cannot unpack an archive entry"));
    }
  }
}

result<void> unpack_entry(struct archive* in, struct archive* out, struct archive_entry* entry,
                          const fs::path& directory) {
  const char* raw = archive_entry_pathname(entry);
  auto rest = path_below_top(raw);
  if (!rest) return forward_error(rest);
  if (rest->empty() && archive_entry_filetype(entry) != AE_IFDIR) {
    return fail("the archive's top-level entry is not a directory: " + std::string(raw),
                std::make_error_code(std::errc::not_a_directory));
  }
  if (const char* link = archive_entry_hardlink(entry); link != nullptr) {
    auto target = path_below_top(link);
    if (!target) return forward_error(target);
    archive_entry_set_hardlink(entry, (directory / *target).c_str());
  }
  if (auto made = make_parent_directories(directory, *rest); !made) return made;

  const fs::path target = rest->empty() ? directory : directory / *rest;
  archive_entry_set_pathname(entry, target.c_str());
  // Permission bits only: set-user-ID, set-group-ID and sticky bits are dropped.
  archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

  if (archive_write_header(out, entry) < ARCHIVE_WARN) {
    return unexpected(archive_failure(out, "cannot unpack " + target.string()));
  }
  if (auto copied = copy_data(in, out); !copied) return copied;
  if (archive_write_finish_entry(out) < ARCHIVE_WARN) {
    return unexpected(archive_failure(out, "cannot unpack " + target.string()));
  }
  return {};
}

}  // namespace

result<void> extract_archive(std::span<const std::uint8_t> archive, const fs::path& directory) {
  reader_ptr in(archive_read_new());
  writer_ptr out(archive_write_disk_new());
  if (!in || !out) return fail("cannot set up the archive reader", std::make_error_code(std::errc::not_enough_memory));

  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  // Modes (permission bits) and modification times are restored; owners, ACLs, flags and
  // extended attributes are not. Nothing is written through a symbolic link that an
  // earlier entry created, and no ".." is followed.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  memory_source source{archive, 0};
  if (archive_read_open(in.get(), &source, nullptr, read_slice, nullptr) != ARCHIVE_OK) {
    return unexpected(archive_failure(in.get(), "cannot read the archive"));
  }

  bool first = true;
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) return unexpected(archive_failure(in.get(), "cannot read the archive"));
    if (first) {
      // The bytes must be gzip data; the reader would otherwise take a bare tar stream too.
      if (archive_filter_code(in.get(), 0) != ARCHIVE_FILTER_GZIP) {
        return fail("cannot read the archive: not gzip data", std::make_error_code(std::errc::io_error));
      }
      first = false;
    }
    if (auto unpacked = unpack_entry(in.get(), out.get(), entry, directory); !unpacked) return unpacked;
  }
  // Closing applies the deferred directory modes and times.
  if (archive_write_close(out.get()) != ARCHIVE_OK) {
    return unexpected(archive_failure(out.get(), "cannot finish unpacking"));
  }
  // Links are created with the text the archive records; one that leads out of the bundle
  // (absolute, climbing, or through a link that a later entry put in its way) would let the
  // installed application reach files the release never held.
  return check_links(directory);
}

}  // namespace korvandel::updater
