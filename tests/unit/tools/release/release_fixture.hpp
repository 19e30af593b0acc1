#pragma once
// Helpers of the release tool's tests: a small bundle, a password source, and programs run
// with chosen input and environment (the tool itself, minisign).
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/updater/local_server.hpp"
#include "tools/release/password.hpp"

namespace korvandel::release::testing {

namespace fs = std::filesystem;
using updater::testing::read_file;
using updater::testing::temp_dir;
using updater::testing::write_file;

// A bundle named `bundle` with Contents/Info.plist naming the executable korvandel,
// Contents/MacOS/korvandel (mode 0755), files of modes 0644 and 0600, an empty directory of
// mode 0700 and a relative symbolic link inside the bundle.
void make_bundle(const fs::path& bundle);

// Answers every request with `text` and counts the requests.
struct fixed_password {
  std::string text;
  int asked = 0;
  password_source source();
};
// Fails the test when asked.
password_source no_password_expected();

struct outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program in a session of its own (so it has no terminal to prompt on), with
// `environment` changes (a value of nullopt removes the variable) and `input` on its
// standard input.
outcome run_program(const std::vector<std::string>& argv,
                    const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {},
                    const std::string& input = "");

// korvandel-release as built, the same way.
outcome run_tool(const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {});

// A key pair made by `minisign -G`, with `password` (given on its standard input) or
// without one (-W).
struct minisign_pair {
  fs::path public_key;
  fs::path secret_key;
};
minisign_pair minisign_keygen(const fs::path& directory, const std::optional<std::string>& password);

}  // namespace korvandel::release::testing
