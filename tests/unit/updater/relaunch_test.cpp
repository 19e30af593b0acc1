/*
 * Checks which program a relaunch picks and what that program receives. One test asks
 * relaunch_program directly about various Info.plist contents; the end-to-end tests copy the probe
 * into a bundle or bare layout, spawn it through run_probe and compare its exit status and, where
 * one is expected, its record. The fixture gives each test its own temporary directory, and a
 * layout must be installed there before run_probe can start it.
 */
#include "updater/relaunch.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "install_fixture.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace up = korvandel::updater;
using korvandel::test::write_file;

enum class plist_format { xml, binary };

// Takes ownership of root and frees it, so the caller must not use the node afterwards.
void write_info_plist(const fs::path& path, plist_t root, plist_format format) {
  char* data = nullptr;
  std::uint32_t length = 0;
  if (format == plist_format::xml) {
    plist_to_xml(root, &data, &length);
  } else {
    plist_to_bin(root, &data, &length);
  }
  // The length is passed along because a binary property list can hold NUL bytes, where a C string
  // would end.
  write_file(path, std::string(data, length));
  std::free(data);
  plist_free(root);
}

plist_t plist_naming(const char* executable) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.korvandel.desktop"));
  if (executable != nullptr) plist_dict_set_item(root, "CFBundleExecutable", plist_new_string(executable));
  return root;
}

class Relaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvandel-relaunch-XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside pattern itself, so root_ can be set from it only after
    // the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(Relaunch, ChoosesTheProgramTheBundleNames) {
  const fs::path macos = root_ / "Korvandel.app" / "Contents" / "MacOS";
  const fs::path executable = macos / "korvandel";
  const fs::path info = macos.parent_path() / "Info.plist";
  const fs::path other_layout = root_ / "Korvandel.app" / "Stuff" / "MacOS" / "korvandel";
  // Differs from a real bundle only in having Stuff where Contents belongs. Since this plist names
  // next, matching on MacOS alone would give Stuff/MacOS/next and fail the last check.
  write_info_plist(other_layout.parent_path().parent_path() / "Info.plist", plist_naming("next"), plist_format::xml);

  struct plist_case {
    const char* name;
    std::function<void()> write;  // writes the bundle's Info.plist (or nothing)
    fs::path expected;
  };
  const plist_case cases[] = {
      {"XML names another executable", [&] { write_info_plist(info, plist_naming("next"), plist_format::xml); },
       macos / "next"},
      {"binary names another executable", [&] { write_info_plist(info, plist_naming("next"), plist_format::binary); },
       macos / "next"},
      {"no Info.plist", [] {}, executable},
      {"no CFBundleExecutable", [&] { write_info_plist(info, plist_naming(nullptr), plist_format::xml); }, executable},
      {"CFBundleExecutable is not a string",
       [&] {
         plist_t root = plist_new_dict();
         plist_dict_set_item(root, "CFBundleExecutable", plist_new_uint(7));
         write_info_plist(info, root, plist_format::binary);
       },
       executable},
      {"not a dictionary", [&] { write_info_plist(info, plist_new_string("next"), plist_format::xml); }, executable},
      {"not a property list", [&] { write_file(info, "CFBundleExecutable = next"); }, executable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the case with no Info.plist would still find the binary one written before it.
    fs::remove(info);
    c.write();
    EXPECT_EQ(up::relaunch_program(executable), c.expected);
  }
  // "MacOS" outside "Contents" is no bundle.
  EXPECT_EQ(up::relaunch_program(other_layout), other_layout);
}

// Starts the probe at `program` with `arguments`, waits for it to end, and returns its exit
// status and what the relaunched probe recorded (empty if nothing was recorded in time).
struct probe_run {
  int status = -1;
  std::vector<std::string> record;
};

probe_run run_probe(const fs::path& program, const fs::path& record, const std::vector<std::string>& arguments,
                    bool expect_record) {
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once words is complete, since growing the vector could move the
  // strings and leave them dangling.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Goes ahead of the copied environment so that a record path already set outside does not come
  // first in the child's lookup.
  std::vector<std::string> env_words{"KORVANDEL_PROBE_RECORD=" + record.string()};
  for (char** e = environ; *e != nullptr; ++e) env_words.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& w : env_words) envp.push_back(w.data());
  envp.push_back(nullptr);

  probe_run run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  if (!expect_record) return run;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // waitpid covers only the process spawned above, and the relaunched run may still be writing.
  // The probe renames a finished .part file to this name, so once the name exists the content is
  // complete.
  while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(record, std::ios::binary);
  // Every field ends in NUL, so an empty argument survives as an empty string and the last NUL
  // adds no extra field. After a timeout the file does not open and the record stays empty.
  for (std::string field; std::getline(in, field, '\0');) run.record.push_back(field);
  return run;
}

// copy_file throws if the target exists, so the path must be free; the layout cases clear their
// directories first.
void install_probe(const fs::path& at) {
  fs::create_directories(at.parent_path());
  fs::copy_file(RELAUNCH_PROBE, at);
}

TEST_F(Relaunch, StartsTheNamedProgramWithTheSameArgumentsAndEndsWithZero) {
  const std::vector<std::string> arguments{"--flag", "two words", "", "quote ' \" \\", "ünïcödé", "-"};
  const fs::path macos = root_ / "Korvandel.app" / "Contents" / "MacOS";
  struct layout_case {
    const char* name;
    fs::path started;
    std::function<void()> prepare;
    fs::path expected;
  };
  const layout_case cases[] = {
      {"bundle with an XML Info.plist", macos / "korvandel",
       [&] {
         install_probe(macos / "korvandel");
         install_probe(macos / "korvandel-next");
         write_info_plist(macos.parent_path() / "Info.plist", plist_naming("korvandel-next"), plist_format::xml);
       },
       macos / "korvandel-next"},
      {"bundle with a binary Info.plist", macos / "korvandel",
       [&] {
         install_probe(macos / "korvandel");
         install_probe(macos / "korvandel-next");
         write_info_plist(macos.parent_path() / "Info.plist", plist_naming("korvandel-next"), plist_format::binary);
       },
       macos / "korvandel-next"},
      {"bare executable", root_ / "bin" / "korvandel", [&] { install_probe(root_ / "bin" / "korvandel"); },
       root_ / "bin" / "korvandel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "Korvandel.app");
    fs::remove_all(root_ / "bin");
    c.prepare();
    // A separate name per case keeps an earlier record from being read here and lets the probe
    // create its .started file anew; if that file existed, the probe would skip relaunching.
    const fs::path record = root_ / (std::string(c.name) + ".record");

    const probe_run run = run_probe(c.started, record, arguments, true);
    EXPECT_EQ(run.status, 0);
    // The path appears twice, as the running executable and as argv[0]: both must be the chosen
    // program, not the one first started. With the six arguments this makes ten fields.
    std::vector<std::string> expected{c.expected.string(), "yes", "fd closed", c.expected.string()};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(run.record, expected);
  }
}

TEST_F(Relaunch, EndsWithZeroWhenTheNewProgramCannotStart) {
  const fs::path macos = root_ / "Korvandel.app" / "Contents" / "MacOS";
  install_probe(macos / "korvandel");
  // The plist names a program that was never installed, so the relaunch has a valid name but no
  // file to start.
  write_info_plist(macos.parent_path() / "Info.plist", plist_naming("missing"), plist_format::xml);
  EXPECT_EQ(run_probe(macos / "korvandel", root_ / "record", {"a"}, false).status, 0);
  EXPECT_FALSE(up::start_program(macos / "missing", {}));
}

}  // namespace
