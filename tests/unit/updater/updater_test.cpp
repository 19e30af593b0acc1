/*
 * Exercises how an updater is built from its options, how the bundle path follows from the
 * executable path, and how an executable reached through a symbolic link is refused. The build
 * tests start from one small set of options and change fields before building. The bundle path
 * rule is checked on literal paths that the test does not create, while the link test lays out
 * real directories and links in a temporary directory.
 */
#include "updater/updater.hpp"

#include <gtest/gtest.h>

#include "local_server.hpp"
#include "updater/executable_path.hpp"

namespace updater = korvandel::updater;
namespace fs = std::filesystem;
using updater::testing::temp_dir;

namespace {
// Each endpoint must be a valid URL, because the parse result is dereferenced unchecked. An empty
// list is allowed and leaves the options without endpoints. Platform and executable path stay
// unset here, so a test that does not set them gets the defaults of build_updater.
updater::updater_options options_with(std::vector<std::string> endpoints) {
  updater::updater_options options;
  for (const auto& e : endpoints) options.configuration.endpoints.push_back(*korvandel::url::parse(e));
  options.configuration.pubkey = "key";
  options.current_version = *korvandel::semver::parse("0.1.1");
  return options;
}
}  // namespace

TEST(Updater, BuildsFromConfigurationAndSettings) {
  auto options = options_with({"https://updates.example/latest.json"});
  options.configuration.dangerous_accept_invalid_certs = true;
  options.configuration.dangerous_insecure_transport_protocol = true;
  // Platform and path are given explicitly, so the expected "app" type and bundle path do not
  // depend on the machine that runs the test.
  options.os_name = "darwin";
  options.arch = "aarch64";
  options.headers = {{"X-Channel", "beta"}};
  options.executable_path = "/Applications/Korvandel.app/Contents/MacOS/korvandel";
  auto built = updater::build_updater(options);
  ASSERT_TRUE(built) << built.error().message;
  EXPECT_EQ(built->endpoints.size(), 1u);
  EXPECT_EQ(built->pubkey, "key");
  EXPECT_EQ(built->os_name, "darwin");
  EXPECT_EQ(built->bundle_type, "app");
  EXPECT_EQ(built->network.headers.size(), 1u);
  EXPECT_TRUE(built->network.dangerous_accept_invalid_certs);
  EXPECT_TRUE(built->network.dangerous_insecure_transport_protocol);
  EXPECT_EQ(built->bundle_path, "/Applications/Korvandel.app");
}

TEST(Updater, NeedsAnEndpoint) {
  auto built = updater::build_updater(options_with({}));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message, "Updater does not have any endpoints set.");
}

TEST(Updater, DefaultsToThisBuildsPlatformAndTheRunningExecutable) {
  auto built = updater::build_updater(options_with({"https://updates.example/latest.json"}));
  ASSERT_TRUE(built) << built.error().message;
  EXPECT_EQ(built->os_name, updater::default_os_name());
  EXPECT_EQ(built->arch, updater::default_arch());
  EXPECT_NE(built->arch, "unknown");
  auto running = updater::starting_executable_path();
  ASSERT_TRUE(running) << running.error().message;
  EXPECT_EQ(built->executable_path, *running);
  // Compares the files themselves, not the path text. It goes through /proc/self/exe, so it needs
  // a Linux /proc.
  EXPECT_TRUE(fs::equivalent(*running, "/proc/self/exe"));
  EXPECT_EQ(built->bundle_path, running->parent_path());
}

// The bundle is the directory above `Contents/MacOS` when these two components directly hold the
// executable, and otherwise the executable's parent. A relative path, or "/" with no file name, is
// an error.
TEST(Updater, BundlePathRule) {
  struct {
    const char* executable;
    const char* bundle;  // nullptr: no bundle path
  } cases[] = {
      {"/Applications/Korvandel.app/Contents/MacOS/korvandel", "/Applications/Korvandel.app"},
      {"/opt/korvandel/bin/korvandel", "/opt/korvandel/bin"},
      // Whole path components only.
      {"/home/u/Contents/MacOSX/bin/x", "/home/u/Contents/MacOSX/bin"},
      {"/x/Contents/MacOS/bin/x", "/x/Contents/MacOS/bin"},
      {"/x/MyContents/MacOS/x", "/x/MyContents/MacOS"},
      {"/Contents/MacOS/korvandel", "/"},
      {"/korvandel", "/"},
      {"/", nullptr},
      {"korvandel", nullptr},
      {"Contents/MacOS/korvandel", nullptr},
  };
  for (const auto& c : cases) {
    auto bundle = updater::bundle_path_for(c.executable);
    if (c.bundle) {
      ASSERT_TRUE(bundle) << c.executable << ": " << bundle.error().message;
      EXPECT_EQ(*bundle, c.bundle) << c.executable;
    } else {
      ASSERT_FALSE(bundle) << c.executable << " gave " << *bundle;
      EXPECT_EQ(bundle.error().message, "Failed to determine updater package extract path.");
    }
  }
}

TEST(Updater, ExecutablePathThroughASymbolicLinkIsRefused) {
  temp_dir dir;
  fs::create_directories(dir / "real/Korvandel.app/Contents/MacOS");
  updater::testing::write_file(dir / "real/Korvandel.app/Contents/MacOS/korvandel", "");
  fs::create_directory_symlink(dir / "real", dir / "linked");
  fs::create_symlink(dir / "real/Korvandel.app/Contents/MacOS/korvandel", dir / "exe-link");

  // The dot components must be folded away: `Contents/./MacOS/../MacOS` comes out as
  // `Contents/MacOS`.
  auto plain = updater::checked_executable_path(dir / "real/Korvandel.app/Contents/./MacOS/../MacOS/korvandel");
  ASSERT_TRUE(plain) << plain.error().message;
  EXPECT_EQ(*plain, dir / "real/Korvandel.app/Contents/MacOS/korvandel");

  // The first path has the link in a parent directory, the second is itself a link; both must be
  // refused, with the path named in the error.
  for (const fs::path& through_link :
       {dir / "linked/Korvandel.app/Contents/MacOS/korvandel", fs::path(dir / "exe-link")}) {
    auto refused = updater::checked_executable_path(through_link);
    ASSERT_FALSE(refused) << through_link;
    EXPECT_NE(refused.error().message.find(through_link.string()), std::string::npos) << refused.error().message;
    EXPECT_TRUE(refused.error().code) << "an I/O error carries its code";
  }
}
