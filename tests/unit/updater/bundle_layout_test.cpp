// An update replaces the running program's bundle, and nothing else: layouts that are not a
// proper ".app" bundle naming the running executable are refused before anything is touched.
#include <gtest/gtest.h>

#include "info_plist.hpp"
#include "install_fixture.hpp"
#include "test_archive.hpp"
#include "updater/install.hpp"
#include "updater/updater.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = korvandel::updater;
using korvandel::test::archive_item;
using korvandel::test::info_plist_naming;
using korvandel::test::make_archive;
using korvandel::test::snapshot;
using korvandel::test::tree;
using korvandel::test::write_file;
using kind = archive_item::kind;

// The smallest update that fits the valid layout: the executable lies in Contents/MacOS under the
// name the Info.plist gives. Its content differs from the "old executable" on disk, which makes
// the replacement visible.
std::vector<archive_item> release() {
  return {{"Korvandel.app/", kind::directory, "", 0755},
          {"Korvandel.app/Contents/Info.plist", kind::file, info_plist_naming("korvandel")},
          {"Korvandel.app/Contents/MacOS/korvandel", kind::file, "new executable", 0755}};
}

// The update record for a program running from `executable`, as the updater builds it.
up::update record_for(const fs::path& executable) {
  // The endpoint just fills the configuration; the archive is handed to `install` directly and no
  // check is made.
  up::updater_options options;
  options.configuration.endpoints.push_back(*korvandel::url::parse("https://updates.example/latest.json"));
  options.executable_path = executable;
  auto built = up::build_updater(options);
  EXPECT_TRUE(built) << built.error().message;
  up::update record;
  record.version = "1.2.0";  // what the release's Info.plist reports
  // A function that returns a value cannot use ASSERT, so a failed build is reported above and the
  // record keeps empty paths instead of reading a missing result.
  if (built) {
    record.bundle_path = built->bundle_path;
    record.executable_path = built->executable_path;
  }
  return record;
}

class BundleLayout : public korvandel::test::install_fixture {};

TEST_F(BundleLayout, OnlyAProperBundleNamingTheRunningExecutableIsReplaced) {
  // The refused layouts come close to a bundle: Foo/Contents/MacOS/x, for example, has the folders
  // and a matching Info.plist and lacks just the .app suffix.
  const struct {
    const char* name;
    const char* executable;  // below the layout's directory
    const char* plist;       // where Info.plist lies (nullptr: none)
    const char* names;       // its CFBundleExecutable
    bool installs;
  } cases[] = {
      {"a bundle", "Korvandel.app/Contents/MacOS/korvandel", "Korvandel.app/Contents/Info.plist", "korvandel", true},
      {"a bare executable", "bin/x", nullptr, nullptr, false},
      {"MacOSX is not MacOS", "Contents/MacOSX/bin/x", "Contents/Info.plist", "x", false},
      {"a bundle folder not named .app", "Foo/Contents/MacOS/x", "Foo/Contents/Info.plist", "x", false},
      {"Info.plist names another executable", "Korvandel.app/Contents/MacOS/korvandel",
       "Korvandel.app/Contents/Info.plist", "other", false},
      {"no Info.plist", "Korvandel.app/Contents/MacOS/korvandel", nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path layout = root_ / "layout";
    // Starts from an empty directory, since a leftover Info.plist would turn the "no Info.plist"
    // case into another one.
    fs::remove_all(layout);
    write_file(layout / c.executable, "old executable");
    write_file(layout / "neighbour", "must stay");
    if (c.plist) write_file(layout / c.plist, info_plist_naming(c.names));
    const tree before = snapshot(layout);

    auto installed = up::install(record_for(layout / c.executable), make_archive(release()), {});
    if (c.installs) {
      ASSERT_TRUE(installed) << installed.error().message;
      // `at` throws for a path that is gone, so a lost neighbour fails the test as well as a
      // changed one.
      const tree after = snapshot(layout);
      EXPECT_EQ(after.at(c.executable), "file:new executable");
      EXPECT_EQ(after.at("neighbour"), "file:must stay");
    } else {
      ASSERT_FALSE(installed);
      EXPECT_NE(installed.error().message.find("not an application bundle"), std::string::npos)
          << installed.error().message;
      // Comparing whole trees also catches files that were added or removed.
      EXPECT_EQ(snapshot(layout), before);
    }
    // Holds after success and refusal alike: no unpacked files or backups stay behind in the
    // temporary directory.
    EXPECT_TRUE(fs::is_empty(tmp_));
  }
}

}  // namespace
