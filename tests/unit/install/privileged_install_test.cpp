/*
 * Drives an installation whose move of the old bundle is refused, so that it falls back to one
 * privileged shell command, and checks the quoting that command rests on. The installation runs on
 * a worker thread and posts its privileged step to `main_loop`, where the test's own thread
 * executes it. The fixture surrounds the bundle with awkwardly named neighbours, and the tests
 * compare file trees from before and after.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "install_fixture.hpp"
#include "test_archive.hpp"
#include "updater/install.hpp"
#include "updater/shell_quote.hpp"

// POSIX leaves this declaration to the program. Passing it to `posix_spawn` gives the shell the
// test's own environment, including the PATH that finds `rm` and `mv`.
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
  // `posix_spawn` takes `char*` without const, so the words live in local strings that outlast the
  // call.
  std::string shell = "/bin/sh", flag = "-c", text = command;
  char* argv[] = {shell.data(), flag.data(), text.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A shell ended by a signal also gives -1, so callers may treat only 0 as success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stands in for the application's event loop: the test's thread runs posted jobs while the
// installation blocks a worker thread.
class main_loop {
 public:
  // `refuse_posting` reports an error to the poster, while `drop_jobs` reports success although
  // the job never runs.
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
      // Written without the mutex. That is sound because the other thread reads `outcome` only
      // after `join`.
      outcome = work();
      std::lock_guard lock(mutex_);
      done_ = true;
      wake_.notify_all();
    });
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return done_ || !jobs_.empty(); });
      // The wait ends on a job or on `done_`, so an empty queue here means the worker has
      // finished. Jobs queued before that are still run first.
      if (jobs_.empty()) break;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // The job runs unlocked, since it or the worker may need the mutex to post again or to
      // report the end.
      lock.unlock();
      job();
      lock.lock();
    }
    lock.unlock();
    worker.join();
    return outcome;
  }

 private:
  behaviour behaviour_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<up::main_thread_job> jobs_;
  // Not reset after a run, so each `main_loop` serves one `run_until_done`. A second call could
  // leave the loop before its worker had posted anything.
  bool done_ = false;
};

std::vector<archive_item> new_release() {
  return {{"Korvandel.app/", kind::directory, "", 0755},
          {"Korvandel.app/Contents/MacOS/korvandel", kind::file, "new executable", 0755}};
}

class PrivilegedInstall : public korvandel::test::install_fixture {
 protected:
  void SetUp() override {
    install_fixture::SetUp();
    // Quotes of both kinds, blanks and shell specials in the folder and the bundle names,
    // with neighbours that a badly quoted command would hit.
    folder_ = root_ / "Mac 'HD' \"x\" $HOME";
    bundle_ = folder_ / "Korvandel's \"new\".app";
    make_old_bundle(bundle_);
    // The neighbours are pieces of the real path: `Korvandel` is the bundle's name cut at its
    // apostrophe, `Korvandel's` the name cut at its blank, and `Mac` the folder cut at its first
    // blank.
    korvandel::test::write_file(folder_ / "Korvandel", "neighbour");
    korvandel::test::write_file(folder_ / "Korvandel's", "neighbour");
    korvandel::test::write_file(folder_ / "new\".app" / "file", "neighbour");
    korvandel::test::write_file(root_ / "Mac" / "file", "neighbour");
  }

  // The permission failure that sends the installation down the administrator path.
  void refuse_moving_aside(up::install_environment& environment) const {
    // Only a move whose source is the bundle is refused; other renames go to `up::rename_path`.
    // The closure holds its own copy of the path.
    environment.rename = [bundle = bundle_](const fs::path& from, const fs::path& to) {
      return from == bundle ? std::make_error_code(std::errc::permission_denied) : up::rename_path(from, to);
    };
  }

  fs::path folder_;
};

TEST_F(PrivilegedInstall, TheShellCommandReplacesExactlyTheBundlePath) {
  main_loop loop;
  up::install_environment environment;
  refuse_moving_aside(environment);
  environment.on_main_thread = [&](up::main_thread_job job) { return loop.post(std::move(job)); };
  std::string command;
  std::thread::id ran_on;
  environment.run_privileged = [&](const std::string& text) {
    command = text;
    ran_on = std::this_thread::get_id();
    return run_shell(text) == 0 ? up::privileged_outcome::success : up::privileged_outcome::failure;
  };
  std::vector<std::string> records;
  environment.log = [&](up::log_level level, std::string_view text) {
    // Records of other levels are ignored, so the exact comparison below concerns debug records
    // alone.
    if (level == up::log_level::debug) records.emplace_back(text);
  };
  const tree neighbours_before = snapshot(root_);

  auto installed = loop.run_until_done([&] { return up::install(make_archive(new_release()), bundle_, environment); });
  ASSERT_TRUE(installed) << installed.error().message;

  EXPECT_EQ(ran_on, std::this_thread::get_id()) << "the privileged command must run on the main thread";
  EXPECT_EQ(records, std::vector<std::string>{"app installation needs admin privileges"});
  // Each apostrophe in the path becomes `'\''`: close the quotes, add an escaped apostrophe, open
  // them again. Double quotes and `$HOME` stay literal inside single quotes. The prefix ends where
  // the temporary source path begins, and it relies on `root_` containing no apostrophe.
  EXPECT_TRUE(command.starts_with("rm -rf '" + root_.string() +
                                  "/Mac '\\''HD'\\'' \"x\" $HOME/Korvandel'\\''s \"new\".app' && mv -f '"))
      << command;
  EXPECT_EQ(
      snapshot(bundle_),
      (tree{{"Contents", "dir"}, {"Contents/MacOS", "dir"}, {"Contents/MacOS/korvandel", "file:new executable"}}));
  // Everything else is as it was.
  tree after = snapshot(root_), before = neighbours_before;
  // The bundle's own entries differ between old and new by design, so they are taken out of both
  // trees before the comparison.
  std::erase_if(after, [](const auto& e) { return e.first.find("Korvandel's \"new\".app") != std::string::npos; });
  std::erase_if(before, [](const auto& e) { return e.first.find("Korvandel's \"new\".app") != std::string::npos; });
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::is_empty(tmp_));
}

TEST_F(PrivilegedInstall, NoAuthorisationLeavesTheOldBundle) {
  // The last two cases would answer success if the privileged step were reached, so their failure
  // can come only from the job not having run.
  const struct {
    const char* name;
    main_loop::behaviour loop;
    up::privileged_outcome outcome;
  } cases[] = {
      {"the user refuses", main_loop::behaviour::run, up::privileged_outcome::refused},
      {"the command fails", main_loop::behaviour::run, up::privileged_outcome::failure},
      {"the main thread takes no job", main_loop::behaviour::refuse_posting, up::privileged_outcome::success},
      {"the job is dropped unrun", main_loop::behaviour::drop_jobs, up::privileged_outcome::success},
  };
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
    // The caller gets the code of the refused rename, whichever way the privileged attempt failed.
    EXPECT_EQ(installed.error().code, std::errc::permission_denied);
    // The untouched old bundle is also what the next case starts from.
    EXPECT_EQ(snapshot(bundle_), old_bundle_tree());
    EXPECT_TRUE(fs::is_empty(tmp_));
  }
}

TEST(ShellQuote, WordsAndScripts) {
  EXPECT_EQ(up::quote_shell_word("plain"), "'plain'");
  EXPECT_EQ(up::quote_shell_word(""), "''");
  EXPECT_EQ(up::quote_shell_word("it's"), "'it'\\''s'");
  EXPECT_EQ(up::quote_shell_word("''"), "''\\'''\\'''");
  EXPECT_EQ(up::quote_shell_word("a \"b\" $c `d` \\e"), "'a \"b\" $c `d` \\e'");
  // `&&` matters: if the old folder were still there, `mv` would put the new one inside it instead
  // of in its place.
  EXPECT_EQ(up::replace_bundle_command("/Applications/K.app", "/tmp/orbel_updated_appAbC123"),
            "rm -rf '/Applications/K.app' && mv -f '/tmp/orbel_updated_appAbC123' '/Applications/K.app'");
  // Inside the AppleScript string, backslashes and double quotes are escaped once more, so `'\''`
  // becomes `'\\''` and `"x"` becomes `\"x\"`.
  EXPECT_EQ(up::administrator_script("rm -rf '/A/it'\\''s \"x\".app'"),
            "do shell script \"rm -rf '/A/it'\\\\''s \\\"x\\\".app'\" with administrator privileges");
}

TEST(ShellQuote, TheShellReadsEachWordBack) {
  for (const std::string text : {"plain", "it's", "'", "a \"b\"", "$(touch /nonexistent)", "`id`", "back\\slash",
                                 "new\nline", " lead and trail ", "*?[a]", "~user", ";|&<>"}) {
    SCOPED_TRACE(text);
    // `printf` repeats its format for each argument, so a word split in two would print two bars
    // instead of one. The bar also keeps `$(...)` from stripping a newline at the end of a word.
    EXPECT_EQ(
        run_shell("test \"$(printf '%s|' " + up::quote_shell_word(text) + ")\" = " + up::quote_shell_word(text + "|")),
        0);
  }
}

}  // namespace
