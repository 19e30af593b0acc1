/*
 * Builds the scratch layout that installation tests run in and turns a directory tree into a map
 * that can be compared with a single equality check. SetUp creates one fresh root, fills it and
 * points TMPDIR at a folder inside it; TearDown restores the variable and deletes the root. A
 * second file system is set up only on request, and the members that record it tell TearDown
 * whether to unmount or delete.
 */
#include "install_fixture.hpp"

#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>

namespace korvandel::test {

namespace fs = std::filesystem;

std::string summary(const std::string& content) {
  // The bound is inclusive: 64 bytes still appear verbatim, 65 become a size and a hash that is
  // comparable only within one run of the program.
  if (content.size() <= 64) return content;
  return std::to_string(content.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(content));
}

tree snapshot(const fs::path& directory) {
  tree out;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    const std::string key = entry.path().lexically_relative(directory).string();
    // Links are tested first because is_directory follows them: a link to a directory would
    // otherwise be recorded as a plain "dir".
    if (entry.is_symlink()) {
      out[key] = "link:" + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      out[key] = "dir";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      out[key] = "file:" + summary(content);
    }
  }
  return out;
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

namespace {

dev_t device_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

}  // namespace

void install_fixture::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "korvandel-install-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  tmp_ = root_ / "tmp";
  outside_ = root_ / "outside";
  bundle_ = root_ / "Applications" / "Korvandel.app";
  fs::create_directories(tmp_);
  write_file(outside_ / "victim", "untouched");
  make_old_bundle(bundle_);
  // The value is copied before setenv replaces it. If the variable was unset, the optional stays
  // empty and TearDown unsets it again.
  if (const char* value = std::getenv("TMPDIR")) saved_tmpdir_ = value;
  ::setenv("TMPDIR", tmp_.c_str(), 1);
}

void install_fixture::TearDown() {
  if (saved_tmpdir_) {
    ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  std::error_code ignored;
  // A mounted volume lies below root_, so it is detached before root_ is deleted. A /dev/shm
  // directory lies outside root_ and needs its own removal.
  if (mounted_) {
    ::umount2(other_device_.c_str(), MNT_DETACH);
  } else if (!other_device_.empty()) {
    fs::remove_all(other_device_, ignored);
  }
  fs::remove_all(root_, ignored);
}

fs::path install_fixture::directory_on_another_device() {
  if (!other_device_.empty()) return other_device_;
  std::string shared_memory = "/dev/shm/korvandel-install-XXXXXX";
  if (::mkdtemp(shared_memory.data()) != nullptr) {
    if (device_of(shared_memory) != device_of(root_)) return other_device_ = shared_memory;
    fs::remove(shared_memory);
  }
  const fs::path volume = root_ / "volume";
  fs::create_directories(volume);
  // On failure both members stay unset, so TearDown simply deletes the unused folder along with
  // root_.
  if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=64m,mode=0700") != 0) return {};
  mounted_ = true;
  return other_device_ = volume;
}

void install_fixture::use_temporary_directory(const fs::path& directory) { ::setenv("TMPDIR", directory.c_str(), 1); }

void install_fixture::make_old_bundle(const fs::path& path) {
  write_file(path / "Contents" / "Info.plist", "old plist");
  write_file(path / "Contents" / "MacOS" / "korvandel", "old executable");
  write_file(path / "Contents" / "Resources" / "old-only.txt", "old resource");
}

tree install_fixture::old_bundle_tree() {
  return {{"Contents", "dir"},           {"Contents/Info.plist", "file:old plist"},
          {"Contents/MacOS", "dir"},     {"Contents/MacOS/korvandel", "file:old executable"},
          {"Contents/Resources", "dir"}, {"Contents/Resources/old-only.txt", "file:old resource"}};
}

}  // namespace korvandel::test
