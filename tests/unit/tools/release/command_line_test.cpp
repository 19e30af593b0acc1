// korvandel-release as a program: exit status, one-line errors, --force, passwords from
// the environment and no secret in its output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "release_fixture.hpp"
#include "support/base64.hpp"

namespace release = korvandel::release;
namespace b64 = korvandel::base64;
using namespace release::testing;

namespace {

std::size_t lines_in(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void expect_one_line_error(const outcome& run, int status, const std::string& error_part) {
  EXPECT_EQ(run.status, status) << run.err;
  EXPECT_EQ(lines_in(run.err), 1u) << run.err;
  EXPECT_TRUE(run.err.starts_with("korvandel-release: ")) << run.err;
  EXPECT_NE(run.err.find(error_part), std::string::npos) << run.err;
}

}  // namespace

TEST(CommandLine, UsageErrorsAreOneLineWithStatusTwo) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no command given"},
      {{"publish"}, "unknown command publish"},
      {{"pack"}, "pack takes one bundle"},
      {{"pack", "Korvandel.app"}, "pack needs -o"},
      {{"sign", "a.tar.gz", "-s"}, "-s needs a value"},
      {{"verify", "--manifest", "a", "--manifest", "b"}, "--manifest is given twice"},
      // A password is never taken from an argument.
      {{"keygen", "-p", "k.pub", "-s", "k.key", "--password", "x"}, "keygen has no option --password"},
  };
  for (const auto& [arguments, error] : cases) {
    expect_one_line_error(run_tool(arguments), 2, error);
  }
  const auto help = run_tool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("korvandel-release keygen -p PUB -s SECRET [--no-password] [--force]"), std::string::npos);
}

TEST(CommandLine, NoOutputIsReplacedWithoutForce) {
  temp_dir dir;
  make_bundle(dir / "Korvandel.app");
  const std::string archive = (dir / "Korvandel.app.tar.gz").string();
  const std::string pub = (dir / "k.pub").string();
  const std::string key = (dir / "k.key").string();
  const std::string sig = archive + ".sig";
  const std::string manifest = (dir / "latest.json").string();

  // Each command in release order, once to make its output, then with the output taken,
  // then with --force. `output` is the file it must not replace.
  struct step {
    std::vector<std::string> arguments;
    std::string output;
  };
  const std::vector<step> steps = {
      {{"keygen", "-p", pub, "-s", key, "--no-password"}, key},
      {{"pack", (dir / "Korvandel.app").string(), "-o", archive}, archive},
      {{"sign", archive, "-s", key}, sig},
      {{"manifest", "--version", "1.2.0", "--url", "https://u.example/a.tar.gz", "--archive", archive, "--signature",
        sig, "--public-key", pub, "-o", manifest},
       manifest},
  };
  for (const auto& s : steps) {
    const auto first = run_tool(s.arguments);
    ASSERT_EQ(first.status, 0) << s.arguments[0] << ": " << first.err;
    const std::string made = read_file(s.output);

    write_file(s.output, "taken");
    const auto refused = run_tool(s.arguments);
    expect_one_line_error(refused, 1, s.output + " already exists (add --force to replace it)");
    EXPECT_EQ(read_file(s.output), "taken") << s.arguments[0];

    auto forced_arguments = s.arguments;
    forced_arguments.emplace_back("--force");
    const auto forced = run_tool(forced_arguments);
    ASSERT_EQ(forced.status, 0) << s.arguments[0] << ": " << forced.err;
    EXPECT_NE(read_file(s.output), "taken") << s.arguments[0];
    if (s.arguments[0] == "pack") {
      EXPECT_EQ(read_file(s.output), made);  // the same bundle, the same archive
    }
  }
  // Not even --force makes an input the output.
  const std::string packed = read_file(archive);
  expect_one_line_error(run_tool({"sign", archive, "-s", key, "-o", archive, "--force"}), 1,
                        archive + " is also an input; it cannot be the output");
  EXPECT_EQ(read_file(archive), packed);

  // keygen also keeps an existing public key.
  fs::remove(key);
  write_file(pub, "taken");
  expect_one_line_error(run_tool({"keygen", "-p", pub, "-s", key, "--no-password"}), 1, pub + " already exists");
  EXPECT_FALSE(fs::exists(key));
}

// A whole release made with a password-protected key (minisign's default password-hash
// cost), the password coming from the environment; nothing secret is printed, and
// minisign accepts the signature.
TEST(CommandLine, ReleaseWithAnEncryptedKeyFromTheEnvironmentPrintsNoSecret) {
  temp_dir dir;
  make_bundle(dir / "Korvandel.app");
  const std::string password = "release password 42";
  const std::vector<std::pair<std::string, std::optional<std::string>>> with_password = {
      {"KORVANDEL_SIGNING_PASSWORD", password}};
  const std::string archive = (dir / "Korvandel.app.tar.gz").string();
  const std::string pub = (dir / "k.pub").string();
  const std::string key = (dir / "k.key").string();

  std::string printed;
  const auto keygen = run_tool({"keygen", "-p", pub, "-s", key}, with_password);
  ASSERT_EQ(keygen.status, 0) << keygen.err;
  printed += keygen.out + keygen.err;
  struct stat info {};
  ASSERT_EQ(stat(key.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(keygen.out.find("KORVANDEL_UPDATER_PUBKEY=" + b64::encode(read_file(pub))), std::string::npos);

  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"pack", (dir / "Korvandel.app").string(), "-o", archive},
           {"sign", archive, "-s", key, "-t", "Korvandel 1.2.0"},
           {"manifest", "--version", "1.2.0", "--url", "https://u.example/a.tar.gz", "--archive", archive,
            "--signature", archive + ".sig", "--public-key", pub, "-o", (dir / "latest.json").string()},
           {"verify", "--manifest", (dir / "latest.json").string(), "--archive", archive, "--public-key", pub}}) {
    const auto step = run_tool(arguments, with_password);
    EXPECT_EQ(step.status, 0) << arguments[0] << ": " << step.err;
    EXPECT_EQ(lines_in(step.out), 1u) << step.out;
    printed += step.out + step.err;
  }
  const auto checked = run_program({"minisign", "-V", "-p", pub, "-m", archive, "-x", archive + ".sig"});
  EXPECT_EQ(checked.status, 0) << checked.err;

  std::istringstream key_file(read_file(key));
  std::string comment, key_line;
  std::getline(key_file, comment);
  std::getline(key_file, key_line);
  EXPECT_EQ(printed.find(password), std::string::npos) << printed;
  EXPECT_EQ(printed.find(key_line.substr(0, 40)), std::string::npos) << printed;

  // Without the variable and without a terminal there is no password to be had.
  const auto no_password = run_tool({"sign", archive, "-s", key, "-o", (dir / "again.sig").string()},
                                    {{"KORVANDEL_SIGNING_PASSWORD", std::nullopt}});
  expect_one_line_error(no_password, 1,
                        "the secret key needs a password: set KORVANDEL_SIGNING_PASSWORD or run this on a terminal");
  EXPECT_FALSE(fs::exists(dir / "again.sig"));
}
