// The clean-up at start-up after an installation that did not finish.
#include "updater/install_leftovers.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "install_fixture.hpp"
#include "updater/install_temp.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = korvandel::updater;
using korvandel::test::snapshot;
using korvandel::test::tree;
using korvandel::test::write_file;

// The file sits two levels down, so a clean-up that can delete only empty directories fails these
// tests.
class InstallLeftovers : public korvandel::test::install_fixture {
 protected:
  // A directory as an installation leaves it, with one file inside.
  static void leave(const fs::path& directory) { write_file(directory / "Contents" / "file", "left"); }
};

// Killed between moving the bundle aside and moving the new one in: the bundle path is empty
// and the old bundle lies in the backup directory beside it.
TEST_F(InstallLeftovers, AnEmptyBundlePathGetsTheMovedAsideBundleBack) {
  const fs::path folder = bundle_.parent_path();
  const fs::path backup = folder / "orbel_current_appAbC123";
  fs::create_directories(backup);
  // The backup directory has to exist first, since a rename does not create missing parents.
  // Afterwards nothing lies at the bundle path.
  fs::rename(bundle_, backup / "current_app");
  leave(folder / "orbel_updated_appXyZ789");

  up::remove_interrupted_install_leftovers(bundle_);
  EXPECT_EQ(snapshot(bundle_), old_bundle_tree());
  // The folder must list the bundle and nothing else, so both the emptied backup and the
  // extraction directory have to be gone.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(folder), fs::directory_iterator{}),
            std::vector<fs::path>{bundle_});
}

TEST_F(InstallLeftovers, OnlyThisUsersUnheldInstallationDirectoriesAreRemoved) {
  const fs::path folder = bundle_.parent_path();
  write_file(outside_ / "target" / "file", "outside");
  // A removable name is a known prefix plus exactly six letters or digits: "AbC123" fits, "AbC12"
  // and "AbC1234" have the wrong length, and "AbC-12" has six characters but one is a hyphen. The
  // last four rows have fitting names, so their type, owner or lock has to save them.
  const struct {
    const char* name;
    fs::path where;
    bool removed;
  } cases[] = {
      {"a backup beside the bundle", folder / "orbel_current_appAbC123", true},
      {"an extraction directory beside the bundle", folder / "orbel_updated_app000000", true},
      {"a backup in the temporary directory", tmp_ / "orbel_current_appzzzzzz", true},
      {"an extraction directory in the temporary directory", tmp_ / "orbel_updated_appQ1w2E3", true},
      {"five random characters", folder / "orbel_updated_appAbC12", false},
      {"seven random characters", folder / "orbel_updated_appAbC1234", false},
      {"a character outside the alphabet", folder / "orbel_updated_appAbC-12", false},
      {"another prefix", folder / "orbel_updater_appAbC123", false},
      {"a file", folder / "orbel_updated_appFILE00", false},
      {"a symbolic link to a directory", folder / "orbel_updated_appLINK00", false},
      {"another user's directory", tmp_ / "orbel_updated_appOTHER0", false},
      {"held by a running installation", folder / "orbel_updated_appHELD00", false},
  };
  for (const auto& c : cases) {
    const std::string name = c.where.filename().string();
    if (name.ends_with("FILE00")) {
      write_file(c.where, "a file");
    } else if (name.ends_with("LINK00")) {
      // The link leads to a directory whose content is compared at the end, so deleting through
      // the link would show.
      fs::create_directory_symlink(outside_ / "target", c.where);
    } else {
      leave(c.where);
    }
  }
  // Changing the owner needs root. Without it the directory stays the caller's own and may rightly
  // be removed, so the loop below skips that row.
  const bool other_user = ::geteuid() == 0 && ::chown((tmp_ / "orbel_updated_appOTHER0").c_str(), 65534, 65534) == 0;
  {
    // The lock has to live through the clean-up call, hence the enclosing block, which releases it
    // before the checks.
    auto held = up::directory_lock::try_lock(folder / "orbel_updated_appHELD00");
    ASSERT_TRUE(held) << held.error().message;
    up::remove_interrupted_install_leftovers(bundle_);
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!other_user && c.where.filename() == "orbel_updated_appOTHER0") continue;
    // symlink_status looks at the link itself, not at its target.
    EXPECT_EQ(fs::exists(fs::symlink_status(c.where)), !c.removed);
  }
  EXPECT_EQ(snapshot(bundle_), old_bundle_tree());
  EXPECT_EQ(snapshot(outside_ / "target"), (tree{{"file", "file:outside"}}));

  // Nothing is touched unless the bundle path names a ".app" directory.
  const fs::path backup = bundle_.parent_path() / "orbel_current_appAbC123";
  // The clean-up above removed this directory, so it is made again. The next call names a path in
  // the same folder, where only the missing ".app" ending can spare the backup.
  leave(backup);
  up::remove_interrupted_install_leftovers(bundle_.parent_path() / "bin");
  EXPECT_TRUE(fs::exists(backup));
}

}  // namespace
