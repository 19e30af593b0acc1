#pragma once
// A scratch area for installation tests: a private temporary directory (TMPDIR points at it
// while a test runs), an installed bundle with known content and a folder outside of both.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace korvandel::test {

// Every entry below a directory: "dir", "file:<content summary>" or "link:<target>", by
// relative path.
using tree = std::map<std::string, std::string>;
tree snapshot(const std::filesystem::path& directory);
// The content itself when short, its size and hash otherwise.
std::string summary(const std::string& content);

void write_file(const std::filesystem::path& path, const std::string& content);

class install_fixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates a bundle holding the old version at `path`.
  static void make_old_bundle(const std::filesystem::path& path);
  [[nodiscard]] static tree old_bundle_tree();

  // A new, empty directory on another file system than `root_` (/dev/shm when it is one,
  // else a tmpfs mounted for the test); empty when neither is available.
  std::filesystem::path directory_on_another_device();
  // Makes `directory` the system temporary directory for the rest of the test.
  static void use_temporary_directory(const std::filesystem::path& directory);

  std::filesystem::path root_;     // everything the test writes
  std::filesystem::path tmp_;      // the system temporary directory during the test
  std::filesystem::path bundle_;   // the installed bundle
  std::filesystem::path outside_;  // must stay as it is

 private:
  std::optional<std::string> saved_tmpdir_;
  std::filesystem::path other_device_;
  bool mounted_ = false;
};

}  // namespace korvandel::test
