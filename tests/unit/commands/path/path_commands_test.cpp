/*
 * Runs the path commands through their JSON arguments and answers, with the environment, user
 * database, user-dirs.dirs and executable path replaced by fixed values. fixed_sources() builds
 * those replacements, the fixture makes a command set from them, and each test invokes commands on
 * it and compares either the JSON answer or the error text. Tests that need another environment
 * build a second set and leave the fixture's alone. A few answers still depend on the machine,
 * such as resolving from the working directory.
 */
#include <map>

#include <gtest/gtest.h>

#include "commands/path/path_commands.hpp"
#include "tests/unit/commands/test_app.hpp"

namespace korvandel::commands::path {
namespace {

using json = nlohmann::json;
using namespace korvandel::testing;

// Builds sources that do not touch the machine. The lambdas copy env and user_dirs, so temporaries
// can be passed. Leaving user_dirs out makes user-dirs.dirs appear missing.
directory_sources fixed_sources(std::map<std::string, std::string> env, std::optional<std::string> user_dirs = {}) {
  directory_sources s;
  s.environment = [env](const std::string& name) -> std::optional<std::string> {
    auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
  // Differs from the HOME value used by the fixture, so an answer shows which of the two it came
  // from.
  s.account_home = [] { return std::optional<std::string>("/home/account"); };
  s.read_file = [user_dirs](const std::string& p) -> std::optional<std::string> {
    // The file is offered at one path only, which fits a HOME of /home/u with no XDG_CONFIG_HOME.
    // A command that looked elsewhere would get nothing and miss the entries.
    if (p == "/home/u/.config/user-dirs.dirs") return user_dirs;
    return std::nullopt;
  };
  s.executable_path = [] { return std::optional<std::string>("/opt/Korvandel.app/Contents/MacOS/korvandel"); };
  return s;
}

struct PathCommands : ::testing::Test {
  korvandel::app::app_handle app{make_test_state()};
  // Each entry sets up one case: an absolute cache directory that is used, a relative data
  // directory that is not, a download directory under $HOME, a music directory equal to $HOME,
  // which counts as switched off, and an absolute templates directory.
  korvandel::app::command_set set = command_set(fixed_sources(
      {{"HOME", "/home/u"}, {"XDG_CACHE_HOME", "/var/cache/u"}, {"XDG_DATA_HOME", "relative/ignored"}},
      "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_MUSIC_DIR=\"$HOME/\"\nXDG_TEMPLATES_DIR=\"/srv/t\"\n"));
};

TEST_F(PathCommands, ResolveDirectoryForEveryNumber) {
  // Keys are the directory numbers sent by the page. "unknown path" is no directory but the
  // expected error text, and the loop below picks its check by it. Numbers missing from the
  // user-dirs.dirs text fall back to a default where there is one: 18 gives /home/u/Desktop.
  const std::map<int, std::string> expected = {
      {1, "unknown path"},  // switched off in user-dirs.dirs
      {2, "/var/cache/u"},
      {3, "/home/u/.config"},
      {4, "/home/u/.local/share"},  // a relative XDG_DATA_HOME is ignored
      {5, "/home/u/.local/share"},
      {6, "unknown path"},
      {7, "/home/u/Downloads"},
      {11, "/opt/Korvandel.app/Contents/Resources"},
      {13, "/home/u/.config/com.korvandel.desktop"},
      {14, "/home/u/.local/share/com.korvandel.desktop"},
      {16, "/var/cache/u/com.korvandel.desktop"},
      {17, "/home/u/.local/share/com.korvandel.desktop/logs"},
      {18, "/home/u/Desktop"},
      {19, "/home/u/.local/bin"},
      {20, "/home/u/.local/share/fonts"},
      {21, "/home/u"},
      {22, "unknown path"},  // no XDG_RUNTIME_DIR
      {23, "/srv/t"},
  };
  for (const auto& [number, path] : expected) {
    auto r = invoke(set, app, "resolve_directory", json{{"directory", number}});
    if (path == "unknown path") {
      EXPECT_EQ(error_of(r), path) << number;
    } else {
      EXPECT_EQ(json_of(r), path) << number;
    }
  }
  // For 12 no fixed value is expected, only an answer that is not empty.
  EXPECT_FALSE(json_of(invoke(set, app, "resolve_directory", json{{"directory", 12}})).get<std::string>().empty());
}

TEST_F(PathCommands, ResolveDirectoryWithAPath) {
  // Number 11, the resource directory, treats a path differently from the others: ".." becomes
  // "_up_" and a leading "/" becomes "_root_", so the result stays below Resources. For 21 an
  // absolute path simply takes over.
  const std::tuple<int, std::string, std::string> cases[] = {
      {21, "a/b", "/home/u/a/b"},
      {21, "/etc/x", "/etc/x"},  // an absolute path replaces the base
      {11, "../x/./y", "/opt/Korvandel.app/Contents/Resources/_up_/x/y"},
      {11, "/etc/x", "/opt/Korvandel.app/Contents/Resources/_root_/etc/x"},
  };
  for (const auto& [number, sub, expected] : cases) {
    EXPECT_EQ(json_of(invoke(set, app, "resolve_directory", json{{"directory", number}, {"path", sub}})), expected);
  }
  // A null path is the same as none.
  EXPECT_EQ(json_of(invoke(set, app, "resolve_directory", json{{"directory", 21}, {"path", nullptr}})), "/home/u");
  // 0xff cannot occur in UTF-8. The path is refused rather than repaired, since a repaired one
  // would name a different file.
  EXPECT_EQ(error_of(invoke(set, app, "resolve_directory", json{{"directory", 21}, {"path", "a\xff"}})),
            "path contains invalid UTF-8 characters");
}

TEST_F(PathCommands, DirectoryNumbersOutsideOneToTwentyThree) {
  const std::string list = "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23";
  // The values just outside both ends, and a negative one. The error repeats the number and lists
  // the accepted ones.
  for (int n : {0, 24, -1}) {
    EXPECT_EQ(error_of(invoke(set, app, "resolve_directory", json{{"directory", n}})),
              "invalid args `directory` for command `resolve_directory`: invalid value: " + std::to_string(n) +
                  ", expected one of: " + list);
  }
  EXPECT_EQ(error_of(invoke(set, app, "resolve_directory", json::object())),
            "invalid args `directory` for command `resolve_directory`: command resolve_directory missing required "
            "key directory");
}

TEST_F(PathCommands, HomeFromTheUserDatabaseWhenHomeIsUnset) {
  // An empty environment has no HOME, so the answer comes from account_home.
  auto no_home = command_set(fixed_sources({}));
  EXPECT_EQ(json_of(invoke(no_home, app, "resolve_directory", json{{"directory", 21}})), "/home/account");
  auto s = fixed_sources({});
  s.account_home = [] { return std::optional<std::string>(); };
  auto nothing = command_set(s);
  // Number 3 is built from the home directory; with neither HOME nor an account entry there is
  // nothing to build it on, and the call fails instead of giving a relative path.
  EXPECT_EQ(error_of(invoke(nothing, app, "resolve_directory", json{{"directory", 3}})), "unknown path");
}

TEST_F(PathCommands, ArithmeticCommands) {
  struct case_ {
    std::string command;
    json args;
    json answer;  // a string starting with "!" is the error text
  };
  // The join row shows the steps: the empty part is skipped, the rest forms "a/b/../c", and ".."
  // removes "b", leaving "a/c". In the basename rows the ending is removed literally, so "txt"
  // without its dot leaves "file.".
  const case_ cases[] = {
      {"normalize", {{"path", "a/./b/../c/"}}, "a/c/"},
      {"normalize", {{"path", "/../a"}}, "/a"},
      {"normalize", {{"path", "a\xff"}}, "a\xef\xbf\xbd"},
      {"join", {{"paths", {"a", "", "b/", "../c"}}}, "a/c"},
      {"join", {{"paths", json::array()}}, "."},
      {"dirname", {{"path", "/a/b"}}, "/a"},
      {"dirname", {{"path", "/"}}, "!path does not have a parent"},
      {"extname", {{"path", "x.tar.gz"}}, "gz"},
      {"extname", {{"path", ".bashrc"}}, "!path does not have an extension"},
      {"basename", {{"path", "/a/file.txt"}, {"ext", ".txt"}}, "file"},
      {"basename", {{"path", "/a/file.txt"}, {"ext", "txt"}}, "file."},
      {"basename", {{"path", "/a/file.txt"}, {"ext", nullptr}}, "file.txt"},
      {"basename", {{"path", "a/.."}}, "!path does not have a basename"},
      {"is_absolute", {{"path", "/x"}}, true},
      {"is_absolute", {{"path", "x"}}, false},
      {"resolve", {{"paths", {"/a", "b", "../c"}}}, "/a/c"},
      // Bytes that are not UTF-8: replaced in the answer, or refused where the answer is a path.
      {"dirname", {{"path", "/a\xff/b"}}, "!path contains invalid UTF-8 characters"},
      {"resolve", {{"paths", {"/a\xff"}}}, "!path contains invalid UTF-8 characters"},
      {"basename", {{"path", "/a/b\xff"}}, "b\xef\xbf\xbd"},
      {"extname", {{"path", "b.t\xff"}}, "t\xef\xbf\xbd"},
      {"join", {{"paths", {"a\xff", "b"}}}, "a\xef\xbf\xbd/b"},
      {"normalize",
       {{"path", 3}},
       "!invalid args `path` for command `normalize`: invalid type: integer `3`, expected a string"},
  };
  for (const auto& c : cases) {
    auto r = invoke(set, app, c.command, c.args);
    // Some arguments hold bytes that are not UTF-8, and a plain dump() throws on those; the
    // replace handler keeps the failure text printable.
    const auto shown = c.command + " " + c.args.dump(-1, ' ', false, json::error_handler_t::replace);
    // The marker is cut off before comparing, so an error text is listed with one "!" in front.
    if (c.answer.is_string() && c.answer.get<std::string>().starts_with("!")) {
      EXPECT_EQ(error_of(r), c.answer.get<std::string>().substr(1)) << shown;
    } else {
      EXPECT_EQ(json_of(r), c.answer) << shown;
    }
  }
  // Relative paths resolve from the working directory.
  auto here = json_of(invoke(set, app, "resolve", json{{"paths", {"x"}}})).get<std::string>();
  EXPECT_EQ(here, std::filesystem::current_path().string() + "/x");
}

TEST(UserDirs, EntriesOfTheFile) {
  const std::string text = "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n  XDG_VIDEOS_DIR=\"relative\"\n";
  EXPECT_EQ(user_dir_entry(text, "XDG_DESKTOP_DIR", "/h"), "/h/Schreibtisch");
  // A relative value is treated like a key that is not there: no directory is returned, and the
  // caller can use its default.
  EXPECT_EQ(user_dir_entry(text, "XDG_VIDEOS_DIR", "/h"), std::nullopt);
  EXPECT_EQ(user_dir_entry(text, "XDG_MUSIC_DIR", "/h"), std::nullopt);
}

}  // namespace
}  // namespace korvandel::commands::path
