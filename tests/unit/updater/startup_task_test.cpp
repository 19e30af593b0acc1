#include "updater/startup_task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app/app_state.hpp"
#include "tests/fakes/fake_platform.hpp"
#include "tests/unit/updater/info_plist.hpp"
#include "tests/unit/updater/test_archive.hpp"
#include "tests/unit/updater/local_server.hpp"
#include "updater/app_updater.hpp"
#include "updater/check.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"

namespace korvandel::updater {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace korvandel::updater::testing;
using test::archive_item;
using test::make_archive;

// A fake whose administrator-rights command is recorded and answered as told.
class privileged_platform : public korvandel::testing::fake_platform {
 public:
  std::vector<std::string> privileged;
  bool grant = true;
  result<void> run_privileged_shell_command(const std::string& command) override {
    privileged.push_back(command);
    if (!grant) return fail("Request dismissed");
    return {};
  }
};

// A release whose bundle reports `version`.
std::vector<std::uint8_t> release_of(const std::string& version) {
  return make_archive({
      {"Other.app", archive_item::kind::directory, "", 0755},
      {"Other.app/Contents", archive_item::kind::directory, "", 0755},
      {"Other.app/Contents/Info.plist", archive_item::kind::file, test::info_plist_naming("korvandel", version), 0644},
      {"Other.app/Contents/MacOS", archive_item::kind::directory, "", 0755},
      {"Other.app/Contents/MacOS/korvandel", archive_item::kind::file, "new build", 0755},
  });
}

// One server, key and certificate for the whole suite: they are slow to make.
struct peers {
  tls_identity identity;
  minisign_keys keys;
  std::vector<std::uint8_t> archive = release_of("1.2.0");
  std::string archive_text{archive.begin(), archive.end()};
  temp_dir files;
};

class StartupTaskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared = new peers(); }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  static peers* shared;

  std::shared_ptr<app::app_state> state = std::make_shared<app::app_state>();
  privileged_platform* native = nullptr;
  temp_dir home;
  fs::path bundle = home / "Korvandel.app";
  fs::path executable = bundle / "Contents" / "MacOS" / "korvandel";

  StartupTaskTest() {
    auto owned = std::make_unique<privileged_platform>();
    native = owned.get();
    state->native = std::move(owned);
    (void)state->windows.add_window("main");
    (void)state->windows.add_webview("main", "main");
    state->ctx.package.version = *semver::parse("1.1.1");
    state->ctx.config.trusted_certificate_pem = read_file(shared->identity.certificate());
    fs::create_directories(executable.parent_path());
    write_file(executable, "old build");
    write_file(bundle / "Contents" / "Info.plist", test::info_plist_naming("korvandel"));
  }

  [[nodiscard]] app::app_handle app() const { return app::app_handle(state); }

  void configure(const std::vector<std::string>& endpoints) {
    state->ctx.config.plugins["updater"] = {{"endpoints", endpoints}, {"pubkey", shared->keys.pubkey()}};
  }

  // A flat manifest offering `version` with the test archive and `signature`.
  static json manifest(const https_server& server, const std::string& version, const std::string& signature) {
    return {{"version", version}, {"url", server.url("/app.tar.gz")}, {"signature", signature}};
  }

  fs::path archive_file() const {
    const auto path = shared->files / "app.tar.gz";
    if (!fs::exists(path)) write_file(path, shared->archive_text);
    return path;
  }

  // The versions the task announced.
  std::vector<std::string> announced;

  startup_outcome run_task() {
    startup_settings settings;
    settings.executable_path = executable;
    return run_startup_task(
        app(), [this](const app::app_handle&, const std::string& version) { announced.push_back(version); },
        settings);
  }
};

peers* StartupTaskTest::shared = nullptr;

TEST_F(StartupTaskTest, ANewerReleaseIsInstalledAndAnnouncedWithItsVersion) {
  // The archive lies on a second server, so the manifest can name its URL.
  https_server archive_server({route{"/app.tar.gz", 200, {}, "", archive_file()}}, shared->identity);
  route latest{"/latest.json", 200, {}, "", {}};
  latest.body = manifest(archive_server, "v1.2.0", shared->keys.sign(shared->archive_text)).dump();
  https_server server({latest}, shared->identity);
  configure({server.url("/latest.json")});

  EXPECT_EQ(run_task(), startup_outcome::announced);
  EXPECT_EQ(read_file(executable), "new build");
  EXPECT_EQ(announced, std::vector<std::string>{"1.2.0"});
  EXPECT_TRUE(native->privileged.empty());
}

struct quiet_case {
  const char* name;
  long status;                            // of the manifest endpoint
  const char* version;                    // offered version
  bool good_signature;                    //
  startup_outcome outcome;                //
  bool downloads;                         // whether the archive was asked for
  const char* trusted_comment = nullptr;  // the signature's, when not minisign's own
};

TEST_F(StartupTaskTest, NoUpdateOrAFailedDownloadChangesNothingAndSaysNothing) {
  const quiet_case cases[] = {
      {"204 No Content", 204, "1.2.0", true, startup_outcome::no_update, false},
      {"the running version", 200, "1.1.1", true, startup_outcome::no_update, false},
      {"an older version", 200, "v1.0.9", true, startup_outcome::no_update, false},
      {"a signature over other data", 200, "1.2.0", false, startup_outcome::download_failed, true},
      {"a signature of another version", 200, "1.2.0", true, startup_outcome::download_failed, true,
       "timestamp:1700000000\tfile:app.tar.gz\thashed\tversion:1.1.5"},
      {"no valid manifest anywhere", 500, "1.2.0", true, startup_outcome::check_failed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    announced.clear();
    https_server archive_server({route{"/app.tar.gz", 200, {}, "", archive_file()}}, shared->identity);
    const auto signature =
        shared->keys.sign(c.good_signature ? shared->archive_text : std::string("other data"), false,
                          c.trusted_comment ? std::optional<std::string>(c.trusted_comment) : std::nullopt);
    route latest{"/latest.json", c.status, {}, "", {}};
    if (c.status == 200) latest.body = manifest(archive_server, c.version, signature).dump();
    https_server server({latest}, shared->identity);
    configure({server.url("/latest.json")});

    EXPECT_EQ(run_task(), c.outcome);
    EXPECT_EQ(read_file(executable), "old build");
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(archive_server.requests().size(), c.downloads ? 1u : 0u);
  }
}

// Whoever answers for the endpoint announces a far newer version and names an older release
// that was validly signed (before signatures named versions): nothing is installed, nothing
// is announced, and the next start is offered the same again rather than a downgrade.
TEST_F(StartupTaskTest, AnOlderReleaseAnnouncedAsNewerInstallsNothing) {
  const auto old_release = release_of("0.1.0");
  const std::string old_text(old_release.begin(), old_release.end());
  write_file(shared->files / "old.tar.gz", old_text);
  https_server archive_server({route{"/app.tar.gz", 200, {}, "", shared->files / "old.tar.gz"}}, shared->identity);
  route latest{"/latest.json", 200, {}, "", {}};
  latest.body = manifest(archive_server, "9.9.9", shared->keys.sign(old_text)).dump();
  https_server server({latest}, shared->identity);
  configure({server.url("/latest.json")});

  EXPECT_EQ(run_task(), startup_outcome::install_failed);
  EXPECT_EQ(archive_server.requests().size(), 1u);
  EXPECT_EQ(read_file(executable), "old build");
  EXPECT_TRUE(announced.empty());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(home.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"Korvandel.app"});

  // The task keeps its errors to itself; the installation it ran says why.
  updater_options options;
  options.executable_path = executable;
  auto obtained = updater_for(app(), options);
  ASSERT_TRUE(obtained) << obtained.error().message;
  auto checked = check(*obtained);
  ASSERT_TRUE(checked && *checked);
  auto archive = download(**checked, nullptr, nullptr);
  ASSERT_TRUE(archive) << archive.error().message;
  auto installed = install(**checked, archive->bytes(), nullptr);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "the update archive holds version 0.1.0, not the announced 9.9.9");
  EXPECT_EQ(read_file(executable), "old build");
}

// A run stopped between moving the bundle aside and moving the new one in: the next start
// puts the bundle back before it asks for an update.
TEST_F(StartupTaskTest, AnInterruptedInstallationIsUndoneBeforeTheCheck) {
  const fs::path backup = home / "orbel_current_appAbC123";
  fs::create_directories(backup);
  fs::rename(bundle, backup / "current_app");
  https_server server({route{"/latest.json", 204, {}, "", {}}}, shared->identity);
  configure({server.url("/latest.json")});

  EXPECT_EQ(run_task(), startup_outcome::no_update);
  EXPECT_EQ(read_file(executable), "old build");
  EXPECT_FALSE(fs::exists(backup));
}

TEST_F(StartupTaskTest, AnUpdaterThatCannotBeBuiltEndsTheTaskAtOnce) {
  configure({});
  EXPECT_EQ(run_task(), startup_outcome::no_updater);
  state->ctx.config.plugins["updater"] = {{"endpoints", {"http://127.0.0.1:1/latest.json"}}, {"pubkey", "x"}};
  EXPECT_EQ(run_task(), startup_outcome::no_updater);
  EXPECT_EQ(read_file(executable), "old build");
}

// A platform that tells when the application that owns it has ended.
class handing_platform : public korvandel::testing::fake_platform {
 public:
  std::promise<void> destroyed;
  ~handing_platform() override { destroyed.set_value(); }
};

// When the task holds the last handle, the application (and its worker pool) must not end on
// one of that pool's own workers.
TEST_F(StartupTaskTest, ATaskHoldingTheLastHandleEndsTheApplicationOffItsPool) {
  https_server archive_server({route{"/app.tar.gz", 200, {}, "", archive_file()}}, shared->identity);
  route latest{"/latest.json", 200, {}, "", {}};
  latest.body = manifest(archive_server, "1.2.0", shared->keys.sign(shared->archive_text)).dump();
  https_server server({latest}, shared->identity);
  configure({server.url("/latest.json")});

  auto owned = std::make_unique<handing_platform>();
  auto destroyed = owned->destroyed.get_future();
  state->native = std::move(owned);
  native = nullptr;

  // The announcement lets the test know the task got there, then waits until the test has
  // let go of the application.
  std::promise<void> reached, go;
  auto reaching = reached.get_future();
  std::shared_future<void> going = go.get_future().share();
  startup_settings settings;
  settings.executable_path = executable;
  spawn_startup_task(
      app(),
      [&reached, going](const app::app_handle&, const std::string&) {
        reached.set_value();
        going.wait();
      },
      settings);
  ASSERT_EQ(reaching.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  state.reset();
  go.set_value();
  EXPECT_EQ(destroyed.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  EXPECT_EQ(read_file(executable), "new build");
}

// The administrator path runs the platform's privileged command on the main thread.
TEST_F(StartupTaskTest, ThePrivilegedRunnerAndMainThreadHookUseThePlatform) {
  const auto runner = privileged_runner_for(app());
  EXPECT_EQ(runner("rm -rf '/x'"), privileged_outcome::success);
  native->grant = false;
  EXPECT_EQ(runner("rm -rf '/y'"), privileged_outcome::failure);
  EXPECT_EQ(native->privileged, (std::vector<std::string>{"rm -rf '/x'", "rm -rf '/y'"}));

  // The fake's loop is not running here: nothing can be posted to it.
  const auto hook = main_thread_hook_for(app());
  EXPECT_FALSE(hook([] {}));
}

}  // namespace
}  // namespace korvandel::updater
