/*
 * Packs small bundles with release::pack and checks the result from outside: the archive is read
 * back with libarchive into a map from path to type, mode and content, which is compared with a
 * literal one. The refusal tables spoil a fresh bundle for each case, expect an error that names
 * the culprit, and check that no archive was left behind. The last test works on bundle trees
 * directly: it changes one thing in a copy and looks for it in the text that tree_difference
 * returns.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "release_fixture.hpp"
#include "tests/unit/updater/info_plist.hpp"
#include "tools/release/bundle_tree.hpp"
#include "tools/release/commands.hpp"

namespace release = korvandel::release;
using namespace release::testing;

namespace {

// The archive's entries as libarchive reads them: "dir 0755", "file 0644 <content>" or
// "link <target>", by path; `gzip` tells whether the data was gzip-compressed.
std::map<std::string, std::string> listing(const fs::path& path, bool* gzip) {
  std::map<std::string, std::string> out;
  struct archive* in = archive_read_new();
  archive_read_support_filter_all(in);
  archive_read_support_format_all(in);
  EXPECT_EQ(archive_read_open_filename(in, path.c_str(), 65536), ARCHIVE_OK);
  struct archive_entry* entry = nullptr;
  // Reading stops at the end of the archive, but also at the first header that is not ARCHIVE_OK,
  // so a damaged archive shows up as entries missing from the map.
  while (archive_read_next_header(in, &entry) == ARCHIVE_OK) {
    // Permission bits take at most four octal digits (07777), so the text and its terminator need
    // five of the eight bytes.
    char mode[8];
    (void)std::snprintf(mode, sizeof mode, "%04o", archive_entry_perm(entry));
    std::string value;
    switch (archive_entry_filetype(entry)) {
      case AE_IFDIR:
        value = std::string("dir ") + mode;
        break;
      case AE_IFLNK:
        value = std::string("link ") + archive_entry_symlink(entry);
        break;
      case AE_IFREG: {
        std::string content(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
        archive_read_data(in, content.data(), content.size());
        // Content above 40 bytes is replaced by its length, which keeps a failed comparison short:
        // the 25 bytes of the shell script appear as text, data.txt appears as 100000.
        value = std::string("file ") + mode + " " + (content.size() > 40 ? std::to_string(content.size()) : content);
        break;
      }
      default:
        value = "other";
    }
    out[archive_entry_pathname(entry)] = value;
  }
  *gzip = archive_filter_code(in, 0) == ARCHIVE_FILTER_GZIP;
  // The filter code has to be taken before this call, which releases the reader.
  archive_read_free(in);
  return out;
}

std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, and the callers compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Pack, ArchiveHoldsTheBundleUnderOneTopDirectoryWithModesAndLinks) {
  temp_dir dir;
  make_bundle(dir / "Korvandel.app");
  auto packed = release::pack({dir / "Korvandel.app", dir / "Korvandel.app.tar.gz", false});
  // The streamed message is evaluated only when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(packed) << packed.error().message;

  bool gzip = false;
  const auto entries = listing(dir / "Korvandel.app.tar.gz", &gzip);
  EXPECT_TRUE(gzip);
  // The maps are compared whole, so an extra entry fails the test just as a missing one does.
  // Directory paths end in a slash, and Info.plist is given by its length because it exceeds the
  // 40 bytes that listing shows as text.
  const std::map<std::string, std::string> expected = {
      {"Korvandel.app/", "dir 0755"},
      {"Korvandel.app/Contents/", "dir 0755"},
      {"Korvandel.app/Contents/Info.plist",
       "file 0644 " + std::to_string(korvandel::test::info_plist_naming("korvandel").size())},
      {"Korvandel.app/Contents/MacOS/", "dir 0755"},
      {"Korvandel.app/Contents/MacOS/korvandel", "file 0755 #!/bin/sh\necho korvandel\n"},
      {"Korvandel.app/Contents/Resources/", "dir 0755"},
      {"Korvandel.app/Contents/Resources/data.txt", "file 0644 100000"},
      {"Korvandel.app/Contents/Resources/empty/", "dir 0700"},
      {"Korvandel.app/Contents/Resources/private", "file 0600 only for the owner\n"},
      {"Korvandel.app/Contents/Resources/programs", "link ../MacOS"},
  };
  EXPECT_EQ(entries, expected);
  // Nothing else was left in the folder (the temporary file became the archive).
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Korvandel.app", "Korvandel.app.tar.gz"}));
}

TEST(Pack, RefusesSymbolicLinksThatLeaveTheBundle) {
  struct case_ {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // path in the bundle, link text
    std::string refused;                                     // the link named in the error
  };
  // A link is followed from its own directory. From Contents/Resources, the three steps of
  // ../../../outside reach Contents, the bundle and then the folder around it. In the last case,
  // sneaky goes up to Contents, through top to the bundle directory, and with the next .. to the
  // folder around it; cancelling top against .. in the text alone would give the harmless
  // Contents/outside.
  const std::vector<case_> cases = {
      {"absolute", {{"Contents/Resources/passwd", "/etc/passwd"}}, "Contents/Resources/passwd"},
      {"climbing out", {{"Contents/Resources/up", "../../../outside"}}, "Contents/Resources/up"},
      // By its text it stays inside, but it climbs out through another link that names the
      // bundle directory.
      {"through another link",
       {{"Contents/top", ".."}, {"Contents/Resources/sneaky", "../top/../outside"}},
       "Contents/Resources/sneaky"},
  };
  for (const auto& c : cases) {
    temp_dir dir;
    const fs::path bundle = dir / "Korvandel.app";
    make_bundle(bundle);
    // The order matters to nobody here: create_symlink stores the text and does not need an
    // existing target.
    for (const auto& [path, text] : c.links) fs::create_symlink(text, bundle / path);
    auto refused = release::pack({bundle, dir / "out.tar.gz", false});
    ASSERT_FALSE(refused) << c.name;
    EXPECT_NE(refused.error().message.find(c.refused), std::string::npos) << refused.error().message;
    EXPECT_TRUE(refused.error().message.ends_with("which is outside the bundle")) << refused.error().message;
    // Comparing the whole folder also catches a temporary file left under some other name than
    // out.tar.gz.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Korvandel.app"}) << c.name;
  }
}

TEST(Pack, RefusesBundlesTheUpdaterCouldNotInstallOrStart) {
  struct case_ {
    const char* name;
    std::function<void(const fs::path& bundle)> spoil;
    std::string error_part;
  };
  const std::vector<case_> cases = {
      {"no Info.plist", [](const fs::path& b) { fs::remove(b / "Contents" / "Info.plist"); },
       "no Contents/Info.plist naming its executable"},
      {"executable not executable",
       [](const fs::path& b) { fs::permissions(b / "Contents" / "MacOS" / "korvandel", fs::perms(0644)); },
       "korvandel is not executable"},
      {"a named pipe", [](const fs::path& b) { ASSERT_EQ(mkfifo((b / "Contents" / "pipe").c_str(), 0644), 0); },
       "pipe is neither a directory, a file nor a symbolic link"},
  };
  for (const auto& c : cases) {
    // Each case needs a new folder, since the damage done by spoil is not undone.
    temp_dir dir;
    make_bundle(dir / "Korvandel.app");
    c.spoil(dir / "Korvandel.app");
    auto refused = release::pack({dir / "Korvandel.app", dir / "out.tar.gz", false});
    ASSERT_FALSE(refused) << c.name;
    EXPECT_NE(refused.error().message.find(c.error_part), std::string::npos) << refused.error().message;
    EXPECT_FALSE(fs::exists(dir / "out.tar.gz")) << c.name;
  }

  // The bundle is intact here, so the refusal can only come from the output path, which lies in
  // the very tree that is to be packed.
  temp_dir dir;
  make_bundle(dir / "Korvandel.app");
  auto inside = release::pack({dir / "Korvandel.app", dir / "Korvandel.app" / "Contents" / "out.tar.gz", false});
  ASSERT_FALSE(inside);
  EXPECT_NE(inside.error().message.find("would lie inside the bundle"), std::string::npos) << inside.error().message;
}

// The comparison that pack relies on to prove that the archive gives the bundle back.
TEST(Pack, TreeComparisonSeesEveryKindOfDifference) {
  temp_dir dir;
  const fs::path original = dir / "a" / "Korvandel.app";
  make_bundle(original);
  // Read once for all cases, because they change their copies and leave the original alone.
  const auto original_tree = *release::read_bundle_tree(original);
  struct case_ {
    const char* name;
    std::function<void(const fs::path& copy)> change;
    std::string mentioned;
  };
  // Two cases rule out shortcuts in the comparison: the changed text of private has the same 19
  // bytes in length, so sizes cannot tell, and ../MacOS/ leads to the same directory as ../MacOS,
  // so the link texts themselves must be compared.
  const std::vector<case_> cases = {
      {"mode", [](const fs::path& c) { fs::permissions(c / "Contents/Resources/private", fs::perms(0644)); },
       "Contents/Resources/private has the modes 0600 and 0644"},
      {"content of the same size",
       [](const fs::path& c) { write_file(c / "Contents/Resources/private", "ONLY for the owner\n"); },
       "Contents/Resources/private has other content"},
      {"link text",
       [](const fs::path& c) {
         fs::remove(c / "Contents/Resources/programs");
         fs::create_symlink("../MacOS/", c / "Contents/Resources/programs");
       },
       "Contents/Resources/programs links to ../MacOS and ../MacOS/"},
      {"missing", [](const fs::path& c) { fs::remove(c / "Contents/Resources/data.txt"); },
       "Contents/Resources/data.txt is only in"},
      {"added", [](const fs::path& c) { write_file(c / "Contents/extra", "x"); }, "Contents/extra is only in"},
      {"type",
       [](const fs::path& c) {
         fs::remove(c / "Contents/Resources/empty");
         write_file(c / "Contents/Resources/empty", "");
       },
       "Contents/Resources/empty is a directory and a file"},
  };
  for (const auto& c : cases) {
    const fs::path copy = dir / c.name / "Korvandel.app";
    fs::create_directories(copy.parent_path());
    // Without copy_symlinks the programs link would be followed and arrive as a real directory.
    fs::copy(original, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const auto& entry : original_tree) {
      // Links are skipped because fs::permissions follows them: setting a mode on programs would
      // change Contents/MacOS instead. An empty path stands for the bundle directory itself.
      if (entry.type != release::tree_entry::kind::symlink) {
        fs::permissions(entry.path.empty() ? copy : copy / entry.path, fs::perms(entry.mode));
      }
    }
    auto same = release::tree_difference(original, original_tree, copy, *release::read_bundle_tree(copy));
    ASSERT_TRUE(same);
    // An empty text means that the trees are equal. Checking this first proves that the difference
    // found below comes from the change.
    EXPECT_EQ(*same, "") << "the unchanged copy, before: " << c.name;
    c.change(copy);
    auto difference = release::tree_difference(original, original_tree, copy, *release::read_bundle_tree(copy));
    ASSERT_TRUE(difference) << difference.error().message;
    EXPECT_NE(difference->find(c.mentioned), std::string::npos) << c.name << ": " << *difference;
  }
}
