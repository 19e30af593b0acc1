/*
 * Exercises the installation path that needs administrator rights, by replacing the steps of
 * install_environment with callbacks. The installation runs on a worker thread and posts its
 * privileged job to main_loop, which runs it on the test's own thread, as an application's event
 * loop would. There the job calls run_privileged, which either executes the shell command for real
 * or returns a fixed outcome. Tests that execute it need root and are skipped otherwise. The last
 * tests check the quoting that the command text depends on.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "install_fixture.hpp"
#include "test_archive.hpp"
#include "updater/install.hpp"
#include "updater/shell_quote.hpp"

// POSIX leaves this declaration to the program; run_shell passes it on so that the shell inherits
// the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace up = korvandel::updater;
using korvandel::test::archive_item;
using korvandel::test::make_archive;
using korvandel::test::snapshot;
using korvandel::test::tree;
using kind = archive_item::kind;

// Runs `command` with /bin/sh and returns its exit status (-1 if it could not start).
int run_shell(const std::string& command) {
  // posix_spawn wants pointers to mutable characters, so the literals and the command are copied
  // into local strings that outlive the call.
  std::string shell = "/bin/sh", flag = "-c", text = command;
  char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A shell ended by a signal has no exit status and also gives -1, so it cannot pass for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stands in for the application's event loop: the test's thread runs posted jobs while the
// installation blocks a worker thread.
class main_loop {
 public:
  // refuse_posting reports an error at once, while drop_jobs reports success and never runs the
  // job. An installation that waited only for the job to run would hang on the second.
  enum class behaviour { run, refuse_posting, drop_jobs };
  explicit main_loop(behaviour b = behaviour::run) : behaviour_(b) {}

  korvandel::result<void> post(up::main_thread_job job) {
    if (behaviour_ == behaviour::refuse_posting) return korvandel::fail("the event loop has ended");
    if (behaviour_ == behaviour::drop_jobs) return {};  // the job is destroyed unrun
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    wake_.notify_all();
    return {};
  }

  // Runs `work` on a worker thread and posted jobs on this one until `work` returns.
  korvandel::result<void> run_until_done(const std::function<korvandel::result<void>()>& work) {
    korvandel::result<void> outcome;
    std::thread worker([&] {
      outcome = work();
      // The flag changes under the mutex, so the change cannot slip in between the waiting
      // thread's check and its sleep and leave it waiting for good.
      std::lock_guard lock(mutex_);
      done_ = true;
      wake_.notify_all();
    });
    std::unique_lock lock(mutex_);
    for (;;) {
      // The condition is checked before sleeping, so a job posted before this line is reached is
      // not missed.
      wake_.wait(lock, [&] { return done_ || !jobs_.empty(); });
      // The wait ends with a job queued or the work done, so an empty queue here means done. Jobs
      // still queued at that point run first.
      if (jobs_.empty()) break;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // The mutex is free while the job runs; otherwise the worker could neither post another job
      // nor report that it is done.
      lock.unlock();
      job();
      lock.lock();
    }
    lock.unlock();
    // The worker writes `outcome` without the lock, so it may be read only after this join.
    worker.join();
    return outcome;
  }

 private:
  behaviour behaviour_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<up::main_thread_job> jobs_;
  // Nothing resets this, so each main_loop serves one run_until_done call; the tests make a new
  // one for each installation.
  bool done_ = false;
};

// The archive has no entries for Contents and Contents/MacOS, so extraction has to create them;
// the tree comparisons expect both.
std::vector<archive_item> new_release() {
  return {{"Korvandel.app/", kind::directory, "", 0755},
          {"Korvandel.app/Contents/MacOS/korvandel", kind::file, "new executable", 0755}};
}

class PrivilegedInstall : public korvandel::test::install_fixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because the paths below are built on its root_. bundle_ is then
    // pointed at the awkward name and a second old bundle is made there.
    install_fixture::SetUp();
    // Quotes of both kinds, blanks and shell specials in the folder and the bundle names,
    // with neighbours that a badly quoted command would hit.
    folder_ = root_ / "Mac 'HD' \"x\" $HOME";
    bundle_ = folder_ / "Korvandel's \"new\".app";
    make_old_bundle(bundle_);
    korvandel::test::write_file(folder_ / "Korvandel", "neighbour");
    korvandel::test::write_file(folder_ / "Korvandel's", "neighbour");
    korvandel::test::write_file(folder_ / "new\".app" / "file", "neighbour");
    // "Mac" is what remains of the folder name when it is cut at its first blank.
    korvandel::test::write_file(root_ / "Mac" / "file", "neighbour");
  }

  // The permission failure that sends the installation down the administrator path.
  void refuse_moving_aside(up::install_environment& environment) const {
    // Both callbacks hold their own copy of the bundle path. An exchange with the bundle as second
    // path, or a rename away from it, is refused; other calls reach the real functions, so staging
    // still works.
    environment.exchange = [bundle = bundle_](const fs::path& first, const fs::path& second) {
      return second == bundle ? std::make_error_code(std::errc::permission_denied) : up::exchange_paths(first, second);
    };
    environment.rename = [bundle = bundle_](const fs::path& from, const fs::path& to) {
      return from == bundle ? std::make_error_code(std::errc::permission_denied) : up::rename_path(from, to);
    };
  }

  fs::path folder_;
};

TEST_F(PrivilegedInstall, TheShellCommandReplacesExactlyTheBundlePath) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the privileged command for real, which needs root";
  main_loop loop;
  up::install_environment environment;
  refuse_moving_aside(environment);
  environment.on_main_thread = [&](up::main_thread_job job) { return loop.post(std::move(job)); };
  std::string command;
  std::thread::id ran_on;
  // Keeps the command text and the thread it ran on for the checks below, then runs the command
  // for real.
  environment.run_privileged = [&](const std::string& text) {
    command = text;
    ran_on = std::this_thread::get_id();
    return run_shell(text) == 0 ? up::privileged_outcome::success : up::privileged_outcome::failure;
  };
  std::vector<std::string> records;
  environment.log = [&](up::log_level level, std::string_view text) {
    // Only debug records are kept, so the comparison below can demand exactly one.
    if (level == up::log_level::debug) records.emplace_back(text);
  };
  // The staged directory's path needs quoting too.
  const fs::path temporary = root_ / "tmp 'it's' \"x\"";
  fs::create_directories(temporary);
  use_temporary_directory(temporary);
  // Taken once the temporary directory exists, so that directory is in both snapshots and does not
  // count as a change.
  const tree neighbours_before = snapshot(root_);

  auto installed = loop.run_until_done([&] { return up::install(make_archive(new_release()), bundle_, environment); });
  ASSERT_TRUE(installed) << installed.error().message;

  EXPECT_EQ(ran_on, std::this_thread::get_id()) << "the privileged command must run on the main thread";
  EXPECT_EQ(records, std::vector<std::string>{"app installation needs admin privileges"});
  // The whole path must stand in one pair of single quotes, with each quote inside it written as
  // '\'', so Mac 'HD' appears as Mac '\''HD'\''. Double quotes and $HOME stay as they are, since
  // the shell does not interpret them there.
  EXPECT_NE(command.find(" && rm -rf '" + root_.string() +
                         "/Mac '\\''HD'\\'' \"x\" $HOME/Korvandel'\\''s \"new\".app' && mv -f '"),
            std::string::npos)
      << command;
  EXPECT_EQ(
      snapshot(bundle_),
      (tree{{"Contents", "dir"}, {"Contents/MacOS", "dir"}, {"Contents/MacOS/korvandel", "file:new executable"}}));
  // Everything else is as it was.
  tree after = snapshot(root_), before = neighbours_before;
  // The bundle's own entries are meant to change, so they are taken out of both snapshots;
  // whatever is left must be equal.
  std::erase_if(after, [](const auto& e) { return e.first.find("Korvandel's \"new\".app") != std::string::npos; });
  std::erase_if(before, [](const auto& e) { return e.first.find("Korvandel's \"new\".app") != std::string::npos; });
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::is_empty(temporary));
}

TEST_F(PrivilegedInstall, NoAuthorisationLeavesTheOldBundle) {
  const struct {
    const char* name;
    main_loop::behaviour loop;
    // The last two rows promise success, but their job never runs, so an installation that
    // reported success there would have ignored the lost job.
    up::privileged_outcome outcome;
  } cases[] = {
      {"the user refuses", main_loop::behaviour::run, up::privileged_outcome::refused},
      {"the command fails", main_loop::behaviour::run, up::privileged_outcome::failure},
      {"the main thread takes no job", main_loop::behaviour::refuse_posting, up::privileged_outcome::success},
      {"the job is dropped unrun", main_loop::behaviour::drop_jobs, up::privileged_outcome::success},
  };
  // The cases share one bundle without restoring it, which works because each must leave it
  // untouched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    main_loop loop(c.loop);
    up::install_environment environment;
    refuse_moving_aside(environment);
    environment.on_main_thread = [&](up::main_thread_job job) { return loop.post(std::move(job)); };
    environment.run_privileged = [&](const std::string&) { return c.outcome; };

    auto installed =
        loop.run_until_done([&] { return up::install(make_archive(new_release()), bundle_, environment); });
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().message, "Failed to move the new app into place");
    // The code is the one refuse_moving_aside injects: whichever way authorisation fails, the
    // caller sees the original permission error.
    EXPECT_EQ(installed.error().code, std::errc::permission_denied);
    EXPECT_EQ(snapshot(bundle_), old_bundle_tree());
    EXPECT_TRUE(fs::is_empty(tmp_));
  }
}

// The bundle is unpacked by the user and put in place by root; afterwards root owns all of it
// and nobody else may write to it, while links are not followed out of it.
TEST_F(PrivilegedInstall, TheInstalledBundleBelongsToRootAndOnlyRootMayWriteIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs the privileged command for real, which needs root";
  constexpr uid_t user = 65534;
  korvandel::test::write_file(outside_ / "users-file", "the user's");
  // This file lies outside the bundle and must still belong to the user after the recursive change
  // of owner.
  ASSERT_EQ(::chown((outside_ / "users-file").c_str(), user, user), 0);

  main_loop loop;
  up::install_environment environment;
  refuse_moving_aside(environment);
  environment.on_main_thread = [&](up::main_thread_job job) { return loop.post(std::move(job)); };
  environment.run_privileged = [&](const std::string& text) {
    // The staged tree as a user's extraction leaves it: the user's, with the archive's modes,
    // and a link out of it that the user put there after the extraction's own check.
    for (const auto& staged : fs::directory_iterator(tmp_)) {
      if (!staged.path().filename().string().starts_with("orbel_updated_app")) continue;
      // The link is made before the walk below, so it is handed to the user along with the rest of
      // the staged tree.
      fs::create_symlink(outside_ / "users-file", staged.path() / "Contents/Resources/users-file");
      ::lchown(staged.path().c_str(), user, user);
      // The iterator does not yield its starting directory, which is why that one is changed
      // separately above. lchown changes a link itself, so the file outside keeps its owner.
      for (const auto& entry : fs::recursive_directory_iterator(staged.path())) {
        ::lchown(entry.path().c_str(), user, user);
      }
    }
    return run_shell(text) == 0 ? up::privileged_outcome::success : up::privileged_outcome::failure;
  };
  const std::vector<archive_item> release{
      {"Korvandel.app/", kind::directory, "", 0777},
      {"Korvandel.app/Contents/", kind::directory, "", 0777},
      {"Korvandel.app/Contents/MacOS/", kind::directory, "", 0775},
      {"Korvandel.app/Contents/Resources/", kind::directory, "", 0757},
      {"Korvandel.app/Contents/MacOS/korvandel", kind::file, "new executable", 0775},
      {"Korvandel.app/Contents/Resources/shared.txt", kind::file, "shared", 0666},
  };

  auto installed = loop.run_until_done([&] { return up::install(make_archive(release), bundle_, environment); });
  ASSERT_TRUE(installed) << installed.error().message;

  // Group and others lose write permission and the other bits stay: 0777, 0775 and 0757 become
  // 0755, and 0666 becomes 0644. The empty key stands for the bundle directory itself.
  const std::map<std::string, mode_t> modes{{"", 0755},
                                            {"Contents", 0755},
                                            {"Contents/MacOS", 0755},
                                            {"Contents/MacOS/korvandel", 0755},
                                            {"Contents/Resources", 0755},
                                            {"Contents/Resources/shared.txt", 0644}};
  for (const auto& [relative, mode] : modes) {
    SCOPED_TRACE(relative);
    struct stat info {};
    ASSERT_EQ(::lstat((bundle_ / relative).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);
    // The mask drops the file type but keeps the set-id and sticky bits, so a stray one would fail
    // the comparison.
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
  struct stat link {};
  struct stat target {};
  ASSERT_EQ(::lstat((bundle_ / "Contents/Resources/users-file").c_str(), &link), 0);
  EXPECT_EQ(link.st_uid, 0u);
  // stat follows links where lstat does not: the link must now be root's, and the file it points
  // to must not.
  ASSERT_EQ(::stat((outside_ / "users-file").c_str(), &target), 0);
  EXPECT_EQ(target.st_uid, user) << "the link was followed out of the bundle";
  EXPECT_TRUE(fs::is_empty(tmp_));
}

// A /tmp on another file system than a bundle in a folder the user cannot write to (a
// tmpfs /tmp, the bundle in /opt): nothing can be staged beside the bundle, so the bundle is
// replaced from the temporary directory by the administrator path.
TEST_F(PrivilegedInstall, ABundleInAFolderTheUserCannotWriteToOnAnotherFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "acts as another user and runs the privileged command, which needs root";
  const fs::path other = directory_on_another_device();
  if (other.empty()) GTEST_SKIP() << "no second file system";
  constexpr uid_t user = 65534;
  const fs::path temporary = other / "tmp";
  fs::create_directories(temporary);
  // Others may pass through this directory but not list or write it, so the user can work only in
  // the temporary directory inside, which is handed over next.
  fs::permissions(other, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  ASSERT_EQ(::chown(temporary.c_str(), user, user), 0);
  use_temporary_directory(temporary);
  // The user may read and enter the root directory but not write to it.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);

  main_loop loop;
  // No refusing callbacks are set here; the refusal has to come from the real file permissions.
  up::install_environment environment;
  environment.on_main_thread = [&](up::main_thread_job job) { return loop.post(std::move(job)); };
  int prompts = 0;
  environment.run_privileged = [&](const std::string& text) {
    ++prompts;
    return run_shell(text) == 0 ? up::privileged_outcome::success : up::privileged_outcome::failure;
  };

  // The installation runs as the user: file permissions are checked for that user.
  auto installed = loop.run_until_done([&] {
    ::setfsuid(user);
    // On Linux setfsuid affects the calling thread alone, so the worker's file accesses are
    // checked as the user's while the command on the main thread keeps root's rights.
    auto outcome = up::install(make_archive(new_release()), bundle_, environment);
    ::setfsuid(0);
    return outcome;
  });
  ASSERT_TRUE(installed) << installed.error().message;
  // The administrator is asked exactly once for the whole installation.
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(
      snapshot(bundle_),
      (tree{{"Contents", "dir"}, {"Contents/MacOS", "dir"}, {"Contents/MacOS/korvandel", "file:new executable"}}));
  EXPECT_TRUE(fs::is_empty(temporary));
}

TEST(ShellQuote, WordsAndScripts) {
  EXPECT_EQ(up::quote_shell_word("plain"), "'plain'");
  EXPECT_EQ(up::quote_shell_word(""), "''");
  EXPECT_EQ(up::quote_shell_word("it's"), "'it'\\''s'");
  // Each of the two quotes becomes '\'' and the outer pair is added around them, which gives
  // ''\'''\'''.
  EXPECT_EQ(up::quote_shell_word("''"), "''\\'''\\'''");
  EXPECT_EQ(up::quote_shell_word("a \"b\" $c `d` \\e"), "'a \"b\" $c `d` \\e'");
  // The && chain stops at the first failure, so the old bundle is deleted only after the staged
  // directory has changed owner, proved not to be a link and lost its write permissions. A failure
  // anywhere in the chain reaches the last block, which removes the staged directory and exits
  // with 1.
  EXPECT_EQ(up::replace_bundle_command("/Applications/K.app", "/tmp/orbel_updated_appAbC123"),
            "chown -R root:root '/tmp/orbel_updated_appAbC123' && test ! -L '/tmp/orbel_updated_appAbC123'"
            " && chmod -R go-w '/tmp/orbel_updated_appAbC123' && rm -rf '/Applications/K.app'"
            " && mv -f '/tmp/orbel_updated_appAbC123' '/Applications/K.app'"
            " || { rm -rf '/tmp/orbel_updated_appAbC123'; exit 1; }");
  // Inside the AppleScript string a backslash is doubled and a double quote gets a backslash, so
  // '\'' turns into '\\''. Single quotes need no escape there.
  EXPECT_EQ(up::administrator_script("rm -rf '/A/it'\\''s \"x\".app'"),
            "do shell script \"rm -rf '/A/it'\\\\''s \\\"x\\\".app'\" with administrator privileges");
}

TEST(ShellQuote, TheShellReadsEachWordBack) {
  for (const std::string text : {"plain", "it's", "'", "a \"b\"", "$(touch /nonexistent)", "`id`", "back\\slash",
                                 "new\nline", " lead and trail ", "*?[a]", "~user", ";|&<>"}) {
    SCOPED_TRACE(text);
    // printf ends each argument it receives with a bar, so a word the shell had split would show
    // extra ones: a b as two words prints a|b| instead of a b|. An exit status of 0 means that the
    // text arrived as one unchanged word.
    EXPECT_EQ(
        run_shell("test \"$(printf '%s|' " + up::quote_shell_word(text) + ")\" = " + up::quote_shell_word(text + "|")),
        0);
  }
}

}  // namespace
