/*
 * Runs up::install on archives built in memory, then compares the bundle, the temporary directory
 * and the folder outside with the trees they should hold. Where a test needs a certain route or
 * failure, it replaces the exchange and rename hooks of the environment and hands the remaining
 * calls to the real functions. Snapshots ignore modes, times and inodes, so those are checked
 * separately through stat_of. A loop whose cases can succeed rebuilds the old bundle at the start
 * of each round, because the round before may have replaced it.
 */
#include "updater/install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <regex>

#include "info_plist.hpp"
#include "install_fixture.hpp"
#include "test_archive.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = korvandel::updater;
using korvandel::test::archive_item;
using korvandel::test::make_archive;
using korvandel::test::snapshot;
using korvandel::test::tree;
using kind = archive_item::kind;

// Both times lie well in the past, so a restored time can be told from the time of the test run,
// and they differ so that the top directory's time cannot pass for a file's.
constexpr std::time_t top_time = 1'500'000'000;
constexpr std::time_t file_time = 1'400'000'000;

// The fixed seed makes each call with the same size return the same bytes, so the archive and the
// expected tree agree without sharing a buffer. The state wraps modulo 2^32 and its top byte is
// emitted: 12345 becomes 87628868 in the first step, which gives the byte 5.
std::string payload(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t state = 12345;
  for (auto& c : out) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return out;
}

// A release of the new version; its top-level directory is not named like the installed bundle.
std::vector<archive_item> new_release() {
  // Contents/MacOS has no entry of its own although the expected tree lists it, so the parent of a
  // file must be created on demand. The executable's mode 04755 carries the set-user-ID bit, which
  // the test expects to be dropped. The hard link names its target by the full archive path, the
  // symbolic link relative to its own folder.
  return {
      {"Korvandel-2.0.app/", kind::directory, "", 0755, top_time},
      {"Korvandel-2.0.app/Contents/", kind::directory, "", 0755},
      {"Korvandel-2.0.app/Contents/Info.plist", kind::file, "new plist", 0644, file_time},
      {"Korvandel-2.0.app/Contents/MacOS/korvandel", kind::file, "new executable", 04755},
      {"Korvandel-2.0.app/Contents/Resources/", kind::directory, "", 0750},
      {"Korvandel-2.0.app/Contents/Resources/data.bin", kind::file, payload(200'000), 0600},
      {"Korvandel-2.0.app/Contents/Resources/copy.bin", kind::hardlink,
       "Korvandel-2.0.app/Contents/Resources/data.bin"},
      {"Korvandel-2.0.app/Contents/Current", kind::symlink, "MacOS"},
  };
}

// Keys are relative to the bundle, so the archive's top-level name does not appear. A hard link
// looks like an ordinary file here; only the inode comparison in the test shows that data.bin and
// copy.bin are one file.
tree new_release_tree() {
  return {{"Contents", "dir"},
          {"Contents/Info.plist", "file:new plist"},
          {"Contents/MacOS", "dir"},
          {"Contents/MacOS/korvandel", "file:new executable"},
          {"Contents/Resources", "dir"},
          {"Contents/Resources/data.bin", "file:" + korvandel::test::summary(payload(200'000))},
          {"Contents/Resources/copy.bin", "file:" + korvandel::test::summary(payload(200'000))},
          {"Contents/Current", "link:MacOS"}};
}

// Uses lstat, so a symbolic link is examined itself and not its target. A failure is recorded
// without ending the test, and the caller gets the zeroed structure.
struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Matches by prefix because the name ends in random characters. The extraction directory itself is
// what gets renamed to the bundle's path, so as a rename source it identifies the final step.
bool is_new_bundle_dir(const fs::path& path) { return path.filename().string().starts_with("orbel_updated_app"); }

// A file system that cannot swap two paths in one step.
std::error_code no_exchange(const fs::path&, const fs::path&) {
  // The tests expect install to answer this code by falling back to two renames, the old bundle
  // aside and the new one into place.
  return std::make_error_code(std::errc::invalid_argument);
}

// The installation's temporary directories as they were when the bundle was swapped or
// moved aside.
struct staging_seen {
  bool swapped = false;                       // in one step
  std::map<std::string, mode_t> directories;  // "<folder>/<name pattern>" -> mode
};

// Watches `bundle` being replaced; `exchange` false stands for a file system that cannot swap.
void watch_staging(up::install_environment& environment, const fs::path& bundle, bool exchange, staging_seen& seen) {
  // The hooks installed below hold a copy of this lambda, which refers to `seen`, so `seen` must
  // live until the last hook call.
  auto record = [&seen](const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename();
      // When staging happens beside the bundle, the folder also holds the bundle itself, which is
      // skipped here.
      if (!name.starts_with("orbel_")) continue;
      // Puts a constant in place of the six random characters, so orbel_updated_appa1B2c3 is
      // recorded as orbel_updated_appXXXXXX and the expected map can be written down in advance.
      const std::string pattern = std::regex_replace(name, std::regex("[A-Za-z0-9]{6}$"), "XXXXXX");
      seen.directories[(folder / pattern).string()] = stat_of(entry.path()).st_mode & 07777;
    }
  };
  environment.exchange = [=, &seen](const fs::path& first, const fs::path& second) {
    if (!exchange) return no_exchange(first, second);
    // Recording comes before the real swap, while both temporary directories are still in place.
    // The first path is the extraction directory, so its parent is the folder that holds them
    // both.
    if (second == bundle) {
      seen.swapped = true;
      record(first.parent_path());
    }
    return up::exchange_paths(first, second);
  };
  environment.rename = [=](const fs::path& from, const fs::path& to) {
    // The old bundle moves to <folder>/orbel_current_appXXXXXX/current_app, so two steps up from
    // the target lead to the staging folder. Other renames, such as the final one or a put-back,
    // pass through unrecorded.
    if (from == bundle) record(to.parent_path().parent_path());
    return up::rename_path(from, to);
  };
}

class Install : public korvandel::test::install_fixture {};

TEST_F(Install, ReplacesTheBundleUnderItsInstalledName) {
  for (const bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "swapped in one step" : "moved aside, then replaced");
    // The second round would otherwise start from the new version that the first one installed.
    fs::remove_all(bundle_);
    make_old_bundle(bundle_);
    up::install_environment environment;
    staging_seen seen;
    watch_staging(environment, bundle_, exchange, seen);

    auto installed = up::install(make_archive(new_release()), bundle_, environment);
    ASSERT_TRUE(installed) << installed.error().message;

    EXPECT_EQ(snapshot(bundle_), new_release_tree());
    EXPECT_TRUE(fs::is_empty(tmp_)) << "temporary directories left behind";
    EXPECT_EQ(snapshot(outside_), (tree{{"victim", "file:untouched"}}));
    // With a working swap the one-step route must be taken; with a refused one the flag stays
    // false, so the success above came from the two renames.
    EXPECT_EQ(seen.swapped, exchange);
    // Both temporary directories existed, with the names of a private scratch area: the
    // backup with its mode, the extraction directory with the archive's top-level mode.
    EXPECT_EQ(seen.directories, (std::map<std::string, mode_t>{{(tmp_ / "orbel_current_appXXXXXX").string(), 0700},
                                                               {(tmp_ / "orbel_updated_appXXXXXX").string(), 0755}}));

    // Permission bits only, modification times restored, hard links kept.
    EXPECT_EQ(stat_of(bundle_ / "Contents/MacOS/korvandel").st_mode & 07777, 0755u);
    EXPECT_EQ(stat_of(bundle_ / "Contents/Resources/data.bin").st_mode & 07777, 0600u);
    EXPECT_EQ(stat_of(bundle_ / "Contents/Resources").st_mode & 07777, 0750u);
    EXPECT_EQ(stat_of(bundle_ / "Contents/Info.plist").st_mtime, file_time);
    // Equal inode numbers prove one file with two names; two separate copies would have passed the
    // tree comparison too.
    EXPECT_EQ(stat_of(bundle_ / "Contents/Resources/data.bin").st_ino,
              stat_of(bundle_ / "Contents/Resources/copy.bin").st_ino);
    // The bundle itself was touched after the move.
    EXPECT_GT(stat_of(bundle_).st_mtime, top_time);
  }
}

TEST_F(Install, RemovesWhateverAppearedAtTheBundlePathAfterTheMoveAside) {
  up::install_environment environment;
  environment.exchange = no_exchange;
  // Moves the old bundle aside for real, then creates a non-empty directory at the path just
  // vacated. A plain rename of a directory cannot replace a non-empty one, so install has to clear
  // the path before its final step.
  environment.rename = [&](const fs::path& from, const fs::path& to) {
    auto code = up::rename_path(from, to);
    if (from == bundle_) korvandel::test::write_file(bundle_ / "stray", "leftover");
    return code;
  };
  auto installed = up::install(make_archive(new_release()), bundle_, environment);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(snapshot(bundle_), new_release_tree());
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(Install, UnreadableArchiveLeavesTheBundleUntouched) {
  auto good = make_archive(new_release());
  auto corrupt = good;
  // Starting at byte 20 leaves the ten-byte gzip header intact, so the damage lies in the data
  // behind it. XOR with a nonzero value changes each byte it touches, so none keeps its old value
  // by chance.
  for (std::size_t i = 20; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5a;
  const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"bad gzip data", corrupt},
      {"truncated gzip stream", truncated},
      {"a tar archive without gzip", make_archive(new_release(), false)},
      {"no bytes at all", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto installed = up::install(c.bytes, bundle_, {});
    ASSERT_FALSE(installed);
    EXPECT_FALSE(installed.error().message.empty());
    EXPECT_EQ(snapshot(bundle_), old_bundle_tree());
    EXPECT_TRUE(fs::is_empty(tmp_)) << "the extraction directory is left behind";
  }
}

// The manifest announces a version; the archive's bundle must report that one, or the
// installation stops before anything is replaced, whatever the signature said.
TEST_F(Install, TheUnpackedBundleMustReportTheAnnouncedVersion) {
  const std::string no_version =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
      "<string>korvandel</string></dict></plist>\n";
  // The comparison is exact, build metadata included: 9.9.9+7 is refused for 9.9.9 although
  // semantic versioning ranks the two as equal.
  const struct {
    const char* name;
    std::string plist;
    const char* announced;
    const char* error;  // nullptr: installs
  } cases[] = {
      {"the announced version", korvandel::test::info_plist_naming("korvandel", "9.9.9"), "9.9.9", nullptr},
      {"an old release announced as a new one", korvandel::test::info_plist_naming("korvandel", "0.1.0"), "9.9.9",
       "the update archive holds version 0.1.0, not the announced 9.9.9"},
      {"other build metadata", korvandel::test::info_plist_naming("korvandel", "9.9.9+7"), "9.9.9",
       "the update archive holds version 9.9.9+7, not the announced 9.9.9"},
      {"no version", no_version, "9.9.9",
       "the update archive's bundle does not say its version: Contents/Info.plist names no "
       "CFBundleShortVersionString"},
      {"a version that is none", korvandel::test::info_plist_naming("korvandel", "nine"), "9.9.9",
       "the update archive's bundle does not say its version: Contents/Info.plist gives the version `nine`, which "
       "is not a semantic version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(bundle_);
    make_old_bundle(bundle_);
    up::install_environment environment;
    // Setting this is what turns the version check on. Tests that leave it unset install archives
    // whose Info.plist is just "new plist" or is absent altogether.
    environment.bundle_version = *korvandel::semver::parse(c.announced);
    const auto archive = make_archive({{"Korvandel.app/", kind::directory, "", 0755},
                                       {"Korvandel.app/Contents/Info.plist", kind::file, c.plist},
                                       {"Korvandel.app/Contents/MacOS/korvandel", kind::file, "new", 0755}});

    auto installed = up::install(archive, bundle_, environment);
    EXPECT_TRUE(fs::is_empty(tmp_)) << "the unpacked files are left behind";
    EXPECT_EQ(snapshot(outside_), (tree{{"victim", "file:untouched"}}));
    if (!c.error) {
      ASSERT_TRUE(installed) << installed.error().message;
      EXPECT_EQ(snapshot(bundle_).at("Contents/MacOS/korvandel"), "file:new");
      continue;
    }
    ASSERT_FALSE(installed);
    // Only the beginning is compared, so the message may go on with further detail.
    EXPECT_TRUE(installed.error().message.starts_with(c.error)) << installed.error().message;
    EXPECT_EQ(snapshot(bundle_), old_bundle_tree());
  }
}

TEST_F(Install, EntriesThatLeaveTheExtractionDirectoryFailAndWriteNothingOutside) {
  const std::string out = outside_.string();
  // The extraction directory stands for the archive's top-level directory, so "top" adds no level.
  // For top/../../outside/evil the first ".." leads to tmp_ and the second to root_, which makes
  // the target outside_/evil. The relative link works the same way: its text is ../../outside,
  // resolved from the extraction directory.
  const struct {
    const char* name;
    std::vector<archive_item> entries;
  } cases[] = {
      {"a .. component", {{"top/", kind::directory, "", 0755}, {"top/../../outside/evil", kind::file, "x"}}},
      {"a .. further down", {{"top/a/b/../../../../outside/evil", kind::file, "x"}}},
      {"a hard link to a path with ..", {{"top/link", kind::hardlink, "top/../../../outside/victim"}}},
      {"a file through an absolute symbolic link",
       {{"top/", kind::directory, "", 0755}, {"top/dir", kind::symlink, out}, {"top/dir/evil", kind::file, "x"}}},
      {"a directory created through a symbolic link",
       {{"top/dir", kind::symlink, out}, {"top/dir/sub/evil", kind::file, "x"}}},
      {"a directory entry through a symbolic link",
       {{"top/dir", kind::symlink, out}, {"top/dir/sub/", kind::directory, "", 0755}}},
      {"a file through a relative symbolic link",
       {{"top/rel", kind::symlink, "../" + fs::relative(outside_, tmp_).string()}, {"top/rel/evil", kind::file, "x"}}},
      {"a hard link through a symbolic link",
       {{"top/dir", kind::symlink, out}, {"top/l", kind::hardlink, "top/dir/victim"}}},
      {"a top-level entry that is not a directory", {{"top", kind::symlink, out}, {"top/evil", kind::file, "x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto installed = up::install(make_archive(c.entries), bundle_, {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(snapshot(outside_), (tree{{"victim", "file:untouched"}}));
    // A hard link to the victim would leave the content of outside_ unchanged, but would raise the
    // link count to 2.
    EXPECT_EQ(stat_of(outside_ / "victim").st_nlink, 1u);
    EXPECT_EQ(snapshot(bundle_), old_bundle_tree());
    EXPECT_TRUE(fs::is_empty(tmp_));
  }
}

// A link that nothing is written through still must not lead out of the bundle once it is
// installed: by its text, or on the disk through another link. A link that stays inside is kept.
TEST_F(Install, SymbolicLinksThatLeadOutOfTheBundleFail) {
  // These links all resolve within the bundle: sub/up and here lead to its top, and sub/file goes
  // up to the top, into sub, through up to the top again and ends in sub.
  const std::vector<archive_item> inside = {{"top/", kind::directory, "", 0755},
                                            {"top/sub/", kind::directory, "", 0755},
                                            {"top/sub/up", kind::symlink, ".."},
                                            {"top/sub/file", kind::symlink, "../sub/./up/sub"},
                                            {"top/here", kind::symlink, "."}};
  // The last two look harmless as text. From sub, up/../outside shortens to sub/outside, but on
  // disk up is the bundle's top and ".." then leaves it. Likewise here/.. shortens to the top
  // itself, yet really names the top's parent. In the climbing case the first ".." reaches the top
  // and the second leaves it.
  const struct {
    const char* name;
    archive_item link;
  } cases[] = {
      {"absolute", {"top/abs", kind::symlink, outside_.string()}},
      {"climbing", {"top/sub/climb", kind::symlink, "../../outside"}},
      {"through another link", {"top/sub/through", kind::symlink, "up/../outside"}},
      {"through a link at the top", {"top/out", kind::symlink, "here/.."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto entries = inside;
    entries.push_back(c.link);
    auto installed = up::install(make_archive(entries), bundle_, {});
    ASSERT_FALSE(installed);
    // Checking the reason makes sure that the added link was refused, and not some other part of
    // the archive.
    EXPECT_NE(installed.error().message.find("which is outside the bundle"), std::string::npos)
        << installed.error().message;
    EXPECT_EQ(snapshot(bundle_), old_bundle_tree());
    EXPECT_TRUE(fs::is_empty(tmp_));
  }
  // The same entries without the added link install, so the failures above are due to that link
  // alone. The link text must come out exactly as it was archived.
  ASSERT_TRUE(up::install(make_archive(inside), bundle_, {}));
  EXPECT_EQ(fs::read_symlink(bundle_ / "sub/up"), "..");
}

// Opening the existing path for writing would follow the link and overwrite the victim, so the
// earlier entry has to be removed before the file is created.
TEST_F(Install, AnEntryOverASymbolicLinkReplacesTheLinkItself) {
  auto installed = up::install(
      make_archive({{"top/f", kind::symlink, (outside_ / "victim").string()}, {"top/f", kind::file, "inside"}}),
      bundle_, {});
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(snapshot(bundle_), (tree{{"f", "file:inside"}}));
  EXPECT_EQ(snapshot(outside_), (tree{{"victim", "file:untouched"}}));
}

// Renames do not cross file systems: where the temporary directory and the bundle lie on
// different ones (a tmpfs /tmp, an external disk), the installation stages beside the bundle.
TEST_F(Install, TemporaryDirectoryAndBundleOnDifferentFileSystems) {
  const fs::path other = directory_on_another_device();
  if (other.empty()) GTEST_SKIP() << "no second file system: /dev/shm is on this one and mounting needs root";
  // Each side is placed on the second file system in turn, and each placement runs with and
  // without a working swap.
  const struct {
    const char* name;
    fs::path temporary, bundle;
    bool exchange;
  } cases[] = {
      {"the temporary directory elsewhere, swapped", other / "tmp", bundle_, true},
      {"the temporary directory elsewhere, two renames", other / "tmp", bundle_, false},
      {"the bundle elsewhere, swapped", tmp_, other / "Volume" / "Korvandel.app", true},
      {"the bundle elsewhere, two renames", tmp_, other / "Volume" / "Korvandel.app", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.temporary);
    // Changes the variable for the whole process, so it also holds for later rounds until they set
    // their own; TearDown restores the original value.
    use_temporary_directory(c.temporary);
    fs::remove_all(c.bundle);
    make_old_bundle(c.bundle);
    up::install_environment environment;
    staging_seen seen;
    watch_staging(environment, c.bundle, c.exchange, seen);

    auto installed = up::install(make_archive(new_release()), c.bundle, environment);
    ASSERT_TRUE(installed) << installed.error().message;
    EXPECT_EQ(snapshot(c.bundle), new_release_tree());
    const fs::path beside = c.bundle.parent_path();
    // Both directories must have been beside the bundle, not in the temporary directory, because
    // only there can a rename or swap reach the bundle's path.
    EXPECT_EQ(seen.directories, (std::map<std::string, mode_t>{{(beside / "orbel_current_appXXXXXX").string(), 0700},
                                                               {(beside / "orbel_updated_appXXXXXX").string(), 0755}}));
    EXPECT_TRUE(fs::is_empty(c.temporary));
    // After the installation the bundle must be the only entry in its folder, with no staging
    // directory left next to it.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(beside), fs::directory_iterator{}),
              std::vector<fs::path>{c.bundle});
  }
}

// A bundle that cannot be moved for another reason than permissions (here: it is a mount
// point) stays as it is.
TEST_F(Install, ABundleThatCannotBeMovedStaysAsItIs) {
  const struct {
    const char* name;
    std::errc exchange, rename;
  } cases[] = {
      {"the swap fails", std::errc::device_or_resource_busy, std::errc::device_or_resource_busy},
      {"no swap, moving aside fails", std::errc::invalid_argument, std::errc::device_or_resource_busy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    up::install_environment environment;
    environment.exchange = [&](const fs::path&, const fs::path&) { return std::make_error_code(c.exchange); };
    // Only moving the installed bundle fails; renames from any other path are carried out for
    // real.
    environment.rename = [&](const fs::path& from, const fs::path& to) {
      return from == bundle_ ? std::make_error_code(c.rename) : up::rename_path(from, to);
    };
    auto installed = up::install(make_archive(new_release()), bundle_, environment);
    ASSERT_FALSE(installed);
    // The error keeps the code of the failed move, so a caller can tell a busy bundle from other
    // causes.
    EXPECT_EQ(installed.error().code, std::errc::device_or_resource_busy) << installed.error().message;
    EXPECT_EQ(snapshot(bundle_), old_bundle_tree());
    EXPECT_TRUE(fs::is_empty(tmp_));
  }
}

TEST_F(Install, FailedFinalRenamePutsTheOldBundleBack) {
  up::install_environment environment;
  environment.exchange = no_exchange;
  // Moving the old bundle aside succeeds and only the step that puts the new one in place fails.
  // The put-back starts from the backup path, so it reaches the real rename and restores the old
  // bundle.
  environment.rename = [&](const fs::path& from, const fs::path& to) {
    return is_new_bundle_dir(from) ? std::make_error_code(std::errc::no_space_on_device) : up::rename_path(from, to);
  };
  auto installed = up::install(make_archive(new_release()), bundle_, environment);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().code, std::errc::no_space_on_device);
  EXPECT_EQ(snapshot(bundle_), old_bundle_tree());
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(Install, KeepsTheOldBundleWhenItCannotBePutBack) {
  up::install_environment environment;
  environment.exchange = no_exchange;
  environment.rename = [&](const fs::path& from, const fs::path& to) {
    // Two renames fail here: the new bundle into place and the backup back to its old path. The
    // first move aside starts from bundle_, matches neither condition and succeeds, so the old
    // version exists only in the backup.
    if (is_new_bundle_dir(from) || from.filename() == "current_app") return std::make_error_code(std::errc::io_error);
    return up::rename_path(from, to);
  };
  auto installed = up::install(make_archive(new_release()), bundle_, environment);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().code, std::errc::io_error);
  EXPECT_FALSE(fs::exists(bundle_));
  // Only the backup directory is left, and it holds the old bundle.
  std::vector<fs::path> left(fs::directory_iterator(tmp_), fs::directory_iterator{});
  // The new version's extraction directory is removed even in this case, but deleting the backup
  // would destroy the last copy of the old bundle.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].filename().string().starts_with("orbel_current_app"));
  EXPECT_EQ(snapshot(left[0] / "current_app"), old_bundle_tree());
  // The message has to give the full path of the backup, so that the user can find the old bundle
  // and move it back by hand.
  EXPECT_NE(installed.error().message.find((left[0] / "current_app").string()), std::string::npos);
}

}  // namespace
