/*
 * Unpacks an archive into a temporary directory of its own and checks whether a bundle has the
 * form an installation needs. The bundle path stays usable as long as the unpacked_archive that
 * owns the directory lives.
 */
#include "tools/release/unpacked_archive.hpp"

#include <sys/stat.h>

#include "updater/app_bundle.hpp"
#include "updater/install_extract.hpp"
#include "updater/install_temp.hpp"

namespace korvandel::release {

namespace fs = std::filesystem;

// These are defaulted here because the header only declares temporary_directory, and unique_ptr
// needs the complete type to delete it.
unpacked_archive::unpacked_archive(unpacked_archive&&) noexcept = default;
unpacked_archive& unpacked_archive::operator=(unpacked_archive&&) noexcept = default;
unpacked_archive::~unpacked_archive() = default;

result<unpacked_archive> unpacked_archive::unpack(std::span<const std::uint8_t> archive) {
  auto base = updater::temporary_base();
  if (!base) return forward_error(base);
  auto made = updater::make_temporary_directory(*base, "korvandel-release-");
  if (!made) return forward_error(made);
  unpacked_archive out;
  // `out` owns the directory from here on, so the failure returns below remove it as well.
  out.directory_ = std::make_unique<updater::temporary_directory>(*made);
  out.bundle_ = *made / "Korvandel.app";
  std::error_code code;
  if (!fs::create_directory(out.bundle_, code)) {
    return fail("cannot create " + out.bundle_.string() + ": " + code.message(), code);
  }
  if (auto extracted = updater::extract_archive(archive, out.bundle_); !extracted) {
    return fail("the archive does not unpack: " + extracted.error().message, extracted.error().code);
  }
  return out;
}

result<void> check_bundle_layout(const fs::path& bundle) {
  const std::string name = updater::bundle_executable_name(bundle / "Contents" / "Info.plist");
  // Caught first because an empty name would make the path below the MacOS directory itself.
  if (name.empty()) {
    return fail(bundle.string() + " is not an application bundle: no Contents/Info.plist naming its executable",
                std::make_error_code(std::errc::not_a_directory));
  }
  const fs::path executable = bundle / "Contents" / "MacOS" / name;
  if (auto layout = updater::check_installable_bundle(bundle, executable); !layout) return layout;
  struct stat info {};
  // check_installable_bundle requires a regular file but does not look at its mode. The owner's
  // execute bit is tested here, so a file that only its group may execute is refused.
  if (::stat(executable.c_str(), &info) != 0 || (info.st_mode & S_IXUSR) == 0) {
    return fail(executable.string() + " is not executable", std::make_error_code(std::errc::permission_denied));
  }
  return {};
}

}  // namespace korvandel::release
