/*
 * Reads an application bundle's property list and decides whether a directory may be replaced as a
 * bundle. Both name lookups go through plist_string, which opens and parses the file anew on each
 * call. check_installable_bundle normalises its paths and leaves the tests to bundle_flaw, whose
 * text becomes the reason in the error.
 */
#include "updater/app_bundle.hpp"

#include <plist/plist.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>

namespace korvandel::updater {

namespace fs = std::filesystem;

namespace {

// plist_t is a plain void pointer, so the owner below is a unique_ptr to void and needs this to
// free the node.
struct plist_deleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

// Why `bundle` is not the bundle of `executable`; empty when it is.
std::string bundle_flaw(const fs::path& bundle, const fs::path& executable) {
  const std::string bundle_name = bundle.filename().string();
  // The length test refuses a directory called just ".app", which has nothing before the ending.
  if (bundle_name.size() <= 4 || !bundle_name.ends_with(".app")) return "its name does not end in .app";
  const fs::path macos = bundle / "Contents" / "MacOS";
  // Compares path text, which works because the caller has normalised both:
  // "X.app/Contents/MacOS/../run" has become "X.app/Contents/run" and is refused here.
  if (executable.parent_path() != macos) {
    return "the executable " + executable.string() + " is not in " + macos.string();
  }
  std::error_code ignored;
  // symlink_status does not follow links, so a link to a directory is refused too. The error code
  // can be ignored because a path that cannot be examined does not get the type directory either.
  if (fs::symlink_status(bundle, ignored).type() != fs::file_type::directory) return "it is not a directory";
  if (fs::symlink_status(executable, ignored).type() != fs::file_type::regular) {
    return "the executable " + executable.string() + " is not a file";
  }
  // An unreadable property list gives an empty name, which does not match the executable and so
  // counts as a flaw.
  if (bundle_executable_name(bundle / "Contents" / "Info.plist") != executable.filename().string()) {
    return "Contents/Info.plist does not name " + executable.filename().string() + " as CFBundleExecutable";
  }
  return {};
}

// A string entry of a property list file's top dictionary; nothing when the file cannot be
// read, holds no dictionary or no string of that name.
std::optional<std::string> plist_string(const fs::path& info_plist, const char* key) {
  std::ifstream file(info_plist, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The parser takes a 32-bit length; a larger file would be cut short by the cast below.
  if (data.empty() || data.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(data.data(), static_cast<std::uint32_t>(data.size()), &root);
  // Frees the whole tree on each return. `item` and `text` belong to that tree, so the string is
  // copied out before it goes.
  const std::unique_ptr<void, plist_deleter> owner(root);
  if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
  plist_t item = plist_dict_get_item(root, key);
  if (item == nullptr || plist_get_node_type(item) != PLIST_STRING) return std::nullopt;
  std::uint64_t length = 0;
  const char* text = plist_get_string_ptr(item, &length);
  return text != nullptr ? std::string(text, length) : std::string();
}

}  // namespace

std::string bundle_executable_name(const fs::path& info_plist) {
  // A missing entry and an empty one look the same to the caller.
  return plist_string(info_plist, "CFBundleExecutable").value_or(std::string());
}

result<semver::version> bundle_version(const fs::path& bundle) {
  const auto text = plist_string(bundle / "Contents" / "Info.plist", "CFBundleShortVersionString");
  if (!text) return fail("Contents/Info.plist names no CFBundleShortVersionString");
  auto version = semver::parse(*text);
  if (!version) {
    return fail("Contents/Info.plist gives the version `" + *text + "`, which is not a semantic version (" +
                version.error().message + ")");
  }
  return version;
}

result<void> check_installable_bundle(const fs::path& bundle, const fs::path& executable) {
  // Works on the text of the path alone, without looking at the disk, so links are still there for
  // bundle_flaw to find.
  const fs::path normal_bundle = bundle.lexically_normal();
  const fs::path normal_executable = executable.lexically_normal();
  if (const std::string flaw = bundle_flaw(normal_bundle, normal_executable); !flaw.empty()) {
    return fail(
        "Refusing to install the update: " + normal_bundle.string() + " is not an application bundle (" + flaw + ")",
        std::make_error_code(std::errc::not_a_directory));
  }
  return {};
}

}  // namespace korvandel::updater
