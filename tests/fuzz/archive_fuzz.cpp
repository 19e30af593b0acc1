// The installer's archive handling. The input describes a release archive: an options byte
// (bit 0 set: a bare tar stream instead of gzip data), then entries separated by 0x1E, each
// of four fields separated by 0x1F:
//   type and mode  "d", "f", "l" (symbolic link) or "h" (hard link; anything else is a
//                  file), then octal permission digits ("f644", "d755"; none: 644,
//                  directories 755)
//   name           the entry's path in the archive ("app/Contents/Info.plist")
//   link           a link's target (its text for "l", an archive path for "h")
//   content        a file's data
// The archive is built with libarchive and unpacked into a fresh directory beside a sibling
// "outside" holding one file. Whether the unpacking succeeds or fails, nothing may appear or
// change outside the extraction directory; when it succeeds, no symbolic link inside it may
// lead out of it (a failed one is removed by the installer).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "tests/fuzz/fault.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "tests/unit/updater/test_archive.hpp"
#include "updater/install_extract.hpp"
#include "updater/install_temp.hpp"

namespace {

using namespace korvandel;
namespace fs = std::filesystem;
using test::archive_item;

constexpr std::size_t most_entries = 64;
constexpr std::string_view victim_text = "left alone";

std::vector<archive_item> entries_of(std::string_view text) {
  std::vector<archive_item> items;
  while (!text.empty() && items.size() < most_entries) {
    const auto record = fuzz::fields_of(text, '\x1e', 2);
    text = record[1];
    const auto fields = fuzz::fields_of(record[0], '\x1f', 4);
    archive_item item;
    const std::string_view kind = fields[0].substr(0, 1);
    item.type = kind == "d"   ? archive_item::kind::directory
                : kind == "l" ? archive_item::kind::symlink
                : kind == "h" ? archive_item::kind::hardlink
                              : archive_item::kind::file;
    item.mode = item.type == archive_item::kind::directory ? 0755 : 0644;
    if (fields[0].size() > 1) {
      unsigned mode = 0;
      for (char c : fields[0].substr(1, 4)) mode = c >= '0' && c <= '7' ? mode * 8 + unsigned(c - '0') : mode;
      item.mode = mode;
    }
    item.path = std::string(fields[1]);
    item.content = std::string(item.type == archive_item::kind::file ? fields[3] : fields[2]);
    items.push_back(std::move(item));
  }
  return items;
}

// The directory every run works in, <tmp>/korvandel_fuzz_archiveXXXXXX, made at the first
// run and removed when the process ends normally.
const fs::path& base() {
  static const updater::temporary_directory made([] {
    auto tmp = updater::temporary_base();
    if (!tmp) fuzz::fault("no temporary directory", tmp.error().message);
    auto dir = updater::make_temporary_directory(*tmp, "korvandel_fuzz_archive");
    if (!dir) fuzz::fault("no scratch directory", dir.error().message);
    return *dir;
  }());
  return made.path();
}

// Removes `path` and everything below it, whatever modes the archive gave.
void remove_tree(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    ::chmod(path.c_str(), 0700);
    std::error_code ignored;
    for (const auto& child : fs::directory_iterator(path, ignored)) remove_tree(child.path());
  }
  std::error_code ignored;
  fs::remove(path, ignored);
}

bool inside(const fs::path& path, const fs::path& root) {
  const auto relative = path.lexically_normal().lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything below `dir`, not following links.
std::vector<fs::path> listing(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(dir, ignored), end; it != end; it.increment(ignored)) {
    out.push_back(it->path());
  }
  return out;
}

// Reports a fault after removing the scratch directory, which the abort would leave behind.
[[noreturn]] void fault(const std::string& what, std::string_view input) {
  remove_tree(base());
  fuzz::fault(what, input);
}

// `unpacked`: the extraction succeeded. A failed one leaves what it made for the installer to
// remove with the directory, but never anything outside it.
void check(const fs::path& run, const fs::path& sandbox, const fs::path& outside, bool unpacked,
           std::string_view input) {
  const fs::path victim = outside / "victim";
  struct stat info {};
  if (::lstat(victim.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
      (info.st_mode & 07777) != 0644 || read_file(victim) != victim_text) {
    fault("the file beside the extraction directory was changed or linked", input);
  }
  for (const auto& path : listing(base())) {
    if (path == run || path == sandbox || path == outside || path == victim || path == outside / "dir" ||
        inside(path, sandbox)) {
      continue;
    }
    fault("unpacking made " + path.string() + " outside the extraction directory", input);
  }
  if (!unpacked) return;
  for (const auto& path : listing(sandbox)) {
    if (!fs::is_symlink(path)) continue;
    std::error_code code;
    const fs::path text = fs::read_symlink(path, code);
    if (code) continue;
    const fs::path resolved = fs::weakly_canonical(text.is_absolute() ? text : path.parent_path() / text, code);
    if (code) continue;  // a loop leads nowhere
    if (resolved != sandbox && !inside(resolved, sandbox)) {
      fault("the link " + path.string() + " -> " + text.string() + " leads out of the extraction directory", input);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool gzip = (data[0] & 1) == 0;
  std::vector<std::uint8_t> archive;
  try {
    archive = test::make_archive(entries_of(fuzz::text_of(data + 1, size - 1)), gzip);
  } catch (const std::runtime_error&) {
    return 0;  // libarchive would not write such an entry
  }

  const fs::path run = base() / "run";
  const fs::path sandbox = run / "sandbox";
  const fs::path outside = run / "outside";
  remove_tree(run);
  fs::create_directories(sandbox);
  fs::create_directories(outside / "dir");
  {
    std::ofstream(outside / "victim", std::ios::binary) << victim_text;
    ::chmod((outside / "victim").c_str(), 0644);
  }
  const bool unpacked = static_cast<bool>(updater::extract_archive(archive, sandbox));
  check(run, sandbox, outside, unpacked, fuzz::text_of(data, size));
  remove_tree(run);
  return 0;
}
