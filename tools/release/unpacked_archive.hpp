#pragma once
// A release archive unpacked the way the updater's installation unpacks it, to look at what
// an installation would put in place.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "support/expected.hpp"

namespace korvandel::updater {
class temporary_directory;
}

namespace korvandel::release {

class unpacked_archive {
 public:
  // Unpacks into a new directory in the system temporary directory, removed with this object.
  static result<unpacked_archive> unpack(std::span<const std::uint8_t> archive);
  unpacked_archive(unpacked_archive&&) noexcept;
  unpacked_archive& operator=(unpacked_archive&&) noexcept;
  ~unpacked_archive();

  // The unpacked bundle (named Korvandel.app, whatever the archive's top directory is named).
  [[nodiscard]] const std::filesystem::path& bundle() const { return bundle_; }

 private:
  unpacked_archive() = default;
  std::unique_ptr<updater::temporary_directory> directory_;
  std::filesystem::path bundle_;
};

// Succeeds when `bundle` is one the updater can install and start: Contents/Info.plist names
// an executable in Contents/MacOS that is an executable file.
result<void> check_bundle_layout(const std::filesystem::path& bundle);

}  // namespace korvandel::release
