/*
 * Builds a tar archive in memory with libarchive, gzipped on request, from a list of items. The
 * writer hands its output to append, which collects it in the result vector, while check turns
 * failures into exceptions. Format, filter and block settings must come before the open, and each
 * header before its data.
 */
#include "test_archive.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <stdexcept>

namespace korvandel::test {
namespace {

// Returning the full size tells libarchive that the whole block was consumed.
la_ssize_t append(struct archive*, void* client, const void* buffer, size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(client);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  out->insert(out->end(), bytes, bytes + size);
  return static_cast<la_ssize_t>(size);
}

// Error codes are negative and lie below ARCHIVE_WARN, so mere warnings pass.
void check(int status, struct archive* a) {
  if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(a));
}

}  // namespace

std::vector<std::uint8_t> make_archive(const std::vector<archive_item>& items, bool gzip, int level) {
  std::vector<std::uint8_t> out;
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  if (gzip) {
    archive_write_add_filter_gzip(a);
    archive_write_set_filter_option(a, "gzip", "compression-level", std::to_string(level).c_str());
  }
  // Keeps the last block from being padded to the full block size.
  archive_write_set_bytes_in_last_block(a, 1);
  check(archive_write_open(a, &out, nullptr, append, nullptr), a);
  for (const auto& item : items) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_mtime(entry, item.mtime, 0);
    switch (item.type) {
      case archive_item::kind::file:
        archive_entry_set_filetype(entry, AE_IFREG);
        // Tar stores the size in the header, ahead of the data.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
        break;
      case archive_item::kind::directory:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case archive_item::kind::symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.content.c_str());
        break;
      case archive_item::kind::hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        // For links, content holds the target, and no data follows the header.
        archive_entry_set_hardlink(entry, item.content.c_str());
        break;
    }
    archive_entry_set_perm(entry, item.mode);
    check(archive_write_header(a, entry), a);
    if (item.type == archive_item::kind::file && !item.content.empty()) {
      if (archive_write_data(a, item.content.data(), item.content.size()) < 0) check(ARCHIVE_FATAL, a);
    }
    archive_entry_free(entry);
  }
  // Closing flushes what is still buffered through append, so out is complete only after this.
  check(archive_write_close(a), a);
  archive_write_free(a);
  return out;
}

}  // namespace korvandel::test
