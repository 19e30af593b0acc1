// Updates that go wrong half-way: the download cut off or stalled, the disk full while the
// archive is unpacked, the process killed in the middle of the swap. Each time the installed
// app must stay whole, no installation directory may stay behind (once the next start has
// cleaned up), and the caller must be told of the failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "install_fixture.hpp"
#include "local_server.hpp"
#include "test_archive.hpp"
#include "updater/download.hpp"
#include "updater/install.hpp"
#include "updater/install_leftovers.hpp"
#include "updater/install_temp.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = korvandel::updater;
using namespace std::chrono_literals;
using korvandel::test::archive_item;
using korvandel::test::make_archive;
using korvandel::test::snapshot;
using kind = archive_item::kind;

std::vector<archive_item> new_release() {
  return {
      {"Korvandel-2.0.app/", kind::directory, "", 0755},
      {"Korvandel-2.0.app/Contents/Info.plist", kind::file, "new plist"},
      {"Korvandel-2.0.app/Contents/MacOS/korvandel", kind::file, "new executable", 0755},
      {"Korvandel-2.0.app/Contents/Resources/new-only.txt", kind::file, "new resource"},
  };
}

// A tmpfs of a fixed size, mounted while the object lives.
class tmpfs_mount {
 public:
  tmpfs_mount(fs::path where, std::string_view size) : where_(std::move(where)) {
    fs::create_directories(where_);
    const std::string options = "size=" + std::string(size) + ",mode=0755";
    if (::mount("tmpfs", where_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      failure_ = std::error_code(errno, std::generic_category());
    }
  }
  tmpfs_mount(const tmpfs_mount&) = delete;
  tmpfs_mount& operator=(const tmpfs_mount&) = delete;
  ~tmpfs_mount() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }

  // Empty once mounted.
  [[nodiscard]] std::error_code failure() const { return failure_; }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::error_code failure_;
};

// The wait status of `child`; nothing when it still ran after `limit` (it is killed then).
std::optional<int> wait_for_exit(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
  return status;
}

class Faults : public korvandel::test::install_fixture {
 protected:
  void TearDown() override {
    volume_.reset();  // before the fixture removes the mount point's folder
    install_fixture::TearDown();
  }

  // The installed app as it was before the update, and no installation directory left beside
  // it or in `temporary`.
  void expect_old_app_alone(const fs::path& bundle, const fs::path& temporary) const {
    EXPECT_EQ(snapshot(bundle), old_bundle_tree());
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(bundle.parent_path()), fs::directory_iterator{}),
              std::vector<fs::path>{bundle});
    for (const auto& entry : fs::directory_iterator(temporary)) {
      const std::string name = entry.path().filename().string();
      EXPECT_FALSE(name.starts_with(up::backup_directory_prefix) || name.starts_with(up::extraction_directory_prefix))
          << "left behind: " << entry.path();
    }
  }

  std::optional<tmpfs_mount> volume_;
};

// The connection ends, or stops sending, after half the archive. With no overall time-out,
// the stalled download ends by the stall time: an error, and the archive is not installed.
TEST_F(Faults, DownloadCutOffHalfWay) {
  const up::testing::tls_identity identity;
  const up::testing::minisign_keys keys;
  const auto archive = make_archive(new_release());
  const std::string archive_text(archive.begin(), archive.end());
  up::testing::write_file(root_ / "release.tar.gz", archive_text);

  const struct {
    const char* name;
    bool truncate, stall;
  } cases[] = {{"the connection dropped", true, false}, {"the connection stalled", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    up::testing::route release;
    release.target = "/release.tar.gz";
    release.body_file = root_ / "release.tar.gz";
    release.truncate = c.truncate;
    release.stall = c.stall;
    std::optional<up::testing::https_server> server(std::in_place, std::vector{release}, identity);

    up::update record;
    record.download_url = *korvandel::url::parse(server->url("/release.tar.gz"));
    record.signature = keys.sign(archive_text);
    record.pubkey = keys.pubkey();
    record.network.trusted_certificate = identity.certificate();
    record.network.stall_time = 1s;
    ASSERT_FALSE(record.timeout);

    // As the application does it: the archive is installed once its download succeeded.
    std::size_t received = 0;
    bool finished = false;
    auto outcome = std::async(std::launch::async, [&]() -> korvandel::result<void> {
      auto downloaded = up::download(
          record, [&received](std::size_t length, std::optional<std::uint64_t>) { received += length; },
          [&finished] { finished = true; });
      if (!downloaded) return korvandel::forward_error(downloaded);
      return up::install(downloaded->bytes(), bundle_, {});
    });
    if (outcome.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "the download still runs after 20 s";
      server.reset();  // closes the connection, which ends the download
    }
    const auto installed = outcome.get();

    EXPECT_FALSE(installed) << "the update reported success";
    EXPECT_EQ(received, archive.size() / 2);
    EXPECT_FALSE(finished);
    expect_old_app_alone(bundle_, tmp_);
  }
}

// The app lives on a small volume, so the archive is unpacked there, and the new version
// does not fit: the installation fails with the system's reason and removes what it unpacked.
TEST_F(Faults, DiskFullDuringExtraction) {
  const fs::path volume = root_ / "volume";
  volume_.emplace(volume, "2m");
  if (volume_->failure()) GTEST_SKIP() << "cannot mount a small tmpfs: " << volume_->failure().message();
  const fs::path bundle = volume / "Applications" / "Korvandel.app";
  make_old_bundle(bundle);

  // 4 MiB that compress to a few kilobytes, followed by more entries.
  auto release = new_release();
  release.insert(release.begin() + 1,
                 {"Korvandel-2.0.app/Contents/Resources/large.bin", kind::file, std::string(4u << 20, 'x')});
  const auto installed = up::install(make_archive(release), bundle, {});

  EXPECT_FALSE(installed) << "the installation reported success on a full disk";
  if (!installed) {
    EXPECT_NE(installed.error().message.find("No space left on device"), std::string::npos)
        << installed.error().message;
    EXPECT_EQ(installed.error().code, std::errc::no_space_on_device) << installed.error().code.message();
  }
  expect_old_app_alone(bundle, tmp_);
}

// Where the bundle's file system cannot swap two paths in one step, the bundle is moved aside
// and the new one moved in with two renames. Killed right after the first, the bundle path is
// empty; the clean-up of the next start puts the old bundle back and removes the rest, wherever
// the installation staged (the temporary directory, or beside the bundle when that lies on
// another file system).
TEST_F(Faults, KilledBetweenMovingTheAppAsideAndTheNewOneIn) {
  struct staging {
    const char* name;
    fs::path temporary;
  };
  std::vector<staging> cases{{"staged in the temporary directory", tmp_}};
  const fs::path other = directory_on_another_device();
  if (!other.empty()) cases.push_back({"staged beside the bundle", other / "tmp"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.temporary);
    use_temporary_directory(c.temporary);
    const auto archive = make_archive(new_release());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      up::install_environment environment;
      environment.exchange = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::invalid_argument);
      };
      environment.rename = [this](const fs::path& from, const fs::path& to) {
        const std::error_code code = up::rename_path(from, to);
        if (!code && from == bundle_) ::raise(SIGKILL);
        return code;
      };
      try {
        ::_exit(up::install(archive, bundle_, environment) ? 0 : 1);
      } catch (...) {
        ::_exit(2);
      }
    }
    const auto status = wait_for_exit(child, 30s);
    ASSERT_TRUE(status) << "the installation did not end";
    ASSERT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL)
        << "the installation was not killed after moving the bundle aside; wait status " << *status;
    ASSERT_FALSE(fs::exists(fs::symlink_status(bundle_))) << "the bundle path is not empty";

    up::remove_interrupted_install_leftovers(bundle_);
    expect_old_app_alone(bundle_, c.temporary);
  }
  if (other.empty())
    GTEST_SKIP() << "staged beside the bundle: no second file system (/dev/shm is on this one and mounting needs root)";
}

}  // namespace
