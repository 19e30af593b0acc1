/*
 * Checks the command sets against their declared lists, then the answers and errors of the app
 * commands, and last how the bundle type is read from a marker inside the executable. The command
 * tests call a set directly on an application that is backed by a fake platform, and compare the
 * JSON or the error text that comes back. The marker is tested twice: as a plain string, and in a
 * patched copy of a probe program that is really started.
 */
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "commands/table/handled_check.hpp"
#include "commands/app/app_commands.hpp"
#include "commands/app/bundle_type.hpp"
#include "commands/app/command_list.hpp"
#include "commands/clipboard_manager/clipboard_manager.hpp"
#include "commands/clipboard_manager/command_list.hpp"
#include "commands/image/command_list.hpp"
#include "commands/image/image.hpp"
#include "commands/path/command_list.hpp"
#include "commands/path/path_commands.hpp"
#include "commands/resources/command_list.hpp"
#include "commands/resources/resources.hpp"
#include "tests/unit/commands/test_app.hpp"

namespace korvandel::commands {
namespace {

using json = nlohmann::json;
using namespace korvandel::testing;

TEST(CommandTables, EverySetHandlesExactlyItsList) {
  const std::pair<std::string, korvandel::app::command_set> sets[] = {
      {"app", app::command_set()},
      {"path", path::command_set()},
      {"image", image::command_set()},
      {"resources", resources::command_set()},
      {"clipboard-manager", clipboard_manager::command_set()},
  };
  for (const auto& [name, set] : sets) {
    EXPECT_EQ(set.name, name);
    std::vector<std::string_view> handled;
    for (const auto& c : set.commands) handled.push_back(c.name);
    // The declined names belong to the app list although the set has no handler for them. They are
    // added here so that the comparison comes out even.
    if (name == "app") handled.insert(handled.end(), app::declined.begin(), app::declined.end());
    auto checked = check_handled_commands(name, handled);
    EXPECT_TRUE(checked) << checked.error().message;
  }
  auto app_set = app::command_set();
  // A name must not be both declined and handled, so looking it up in the set has to find nothing.
  for (auto declined : app::declined) EXPECT_EQ(app_set.find(declined), nullptr);
  for (const char* async :
       {"set_app_theme", "set_dock_visibility", "fetch_data_store_identifiers", "remove_data_store"})
    EXPECT_EQ(app_set.find(async)->mode, korvandel::app::execution::asynchronous) << async;
  EXPECT_EQ(app_set.find("name")->mode, korvandel::app::execution::synchronous);
}

struct AppCommands : ::testing::Test {
  std::unique_ptr<fake_platform> owned = std::make_unique<fake_platform>();
  // Member order matters here: the reference is taken while `owned` still holds the platform, and
  // the next member moves that pointer into the application state.
  fake_platform& loop = *owned;
  korvandel::app::app_handle app{make_test_state(std::move(owned))};
  korvandel::app::command_set set = app::command_set();
};

TEST_F(AppCommands, Facts) {
  EXPECT_EQ(json_of(invoke(set, app, "name")), "Korvandel");
  EXPECT_EQ(json_of(invoke(set, app, "version")), app.config().version);
  EXPECT_EQ(json_of(invoke(set, app, "identifier")), "com.korvandel.desktop");
  EXPECT_EQ(json_of(invoke(set, app, "orbel_version")), "2.11.5");
  EXPECT_EQ(json_of(invoke(set, app, "bundle_type")), "app");
  EXPECT_EQ(json_of(invoke(set, app, "supports_multiple_windows")), true);
}

TEST_F(AppCommands, ShowAndHideActOnEveryWindow) {
  // The window is entered in two places: the application's own list of windows and the fake
  // platform that performs the actions.
  ASSERT_TRUE(app.windows().add_window("main"));
  platform::window_description main;
  main.label = "main";
  ASSERT_TRUE(loop.create_window(main));
  EXPECT_EQ(json_of(invoke(set, app, "app_hide")), json(nullptr));
  EXPECT_EQ(json_of(invoke(set, app, "app_show")), json(nullptr));
  const auto hide = "act_on_window main " + std::to_string(static_cast<int>(platform::window_action::hide));
  const auto show = "act_on_window main " + std::to_string(static_cast<int>(platform::window_action::show));
  // Only the last two recorded calls are compared, so calls made while the window was set up do
  // not count. Their order also shows that hide ran before show.
  EXPECT_EQ(std::vector<std::string>(loop.calls.end() - 2, loop.calls.end()), (std::vector<std::string>{hide, show}));
}

TEST_F(AppCommands, DefaultWindowIconIsAThirtyTwoSquareImageResource) {
  auto id = json_of(invoke(set, app, "default_window_icon"));
  ASSERT_TRUE(id.is_number_unsigned());
  // The command returns only an id. The image itself is kept in the resource table of the "main"
  // webview and is looked up there.
  auto icon = app.resources().webview("main").get<image::image>(id.get<std::uint32_t>());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 32u);
  EXPECT_EQ(icon->height, 32u);
  // The pixels take four bytes each, so the buffer holds 32 * 32 * 4 = 4096 bytes.
  EXPECT_EQ(icon->rgba.size(), 32u * 32u * 4u);
}

TEST_F(AppCommands, UngrantedAsynchronousCommands) {
  EXPECT_EQ(json_of(invoke(set, app, "fetch_data_store_identifiers")), json::array());
  // Two elements are a valid array but not the 16 that are required, so the error names both
  // lengths.
  EXPECT_EQ(error_of(invoke(set, app, "remove_data_store", json{{"uuid", {1, 2}}})),
            "invalid args `uuid` for command `remove_data_store`: invalid length 2, expected an array of length 16");
  EXPECT_EQ(error_of(invoke(set, app, "set_app_theme", json{{"theme", "blue"}})),
            "invalid args `theme` for command `set_app_theme`: unknown variant \"blue\", expected `light` or `dark`");
  EXPECT_EQ(error_of(invoke(set, app, "set_dock_visibility", json::object())),
            "invalid args `visible` for command `set_dock_visibility`: command set_dock_visibility missing required "
            "key visible");
}

TEST(BundleType, MarkerEndings) {
  // The ending is matched with exact case, so "deb" does not count as "DEB". An unknown ending
  // such as "DMG" falls back to "app", the same result as for "UNK".
  const std::pair<std::string, std::string> cases[] = {
      {"DEB", "deb"},  {"RPM", "rpm"}, {"APP", "appimage"}, {"MSI", "msi"},
      {"NSS", "nsis"}, {"UNK", "app"}, {"deb", "app"},      {"DMG", "app"},
  };
  const std::string stem = "__ORBEL_BUNDLE_TYPE_VAR_";
  for (const auto& [ending, type] : cases) EXPECT_EQ(app::bundle_type_of(stem + ending), type) << ending;
  // The ending must be exactly three characters long: one more or one less also gives "app", even
  // if it begins like a known one.
  EXPECT_EQ(app::bundle_type_of(stem + "DEBX"), "app");
  EXPECT_EQ(app::bundle_type_of(stem + "DE"), "app");
}

// Runs the program through the shell and returns all it prints. The single quotes keep a path with
// spaces together. popen() gives null only if the pipe or the shell cannot be started; a program
// that is not found shows up as a nonzero exit status instead.
std::string run_probe(const std::string& program) {
  std::string out;
  FILE* pipe = popen(("'" + program + "'").c_str(), "r");
  if (!pipe) return "<could not start>";
  std::array<char, 64> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  // pclose() returns a wait status, not the exit code, so the code has to be extracted before it
  // is compared with 0.
  EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0);
  return out;
}

// The built binary answers "app"; a copy whose marker a packaging step rewrote answers by
// the new ending, so the marker is read at run time and not folded at build time.
TEST(BundleType, RewrittenMarkerInACopyOfTheBinary) {
  const std::string probe = KORVANDEL_BUNDLE_TYPE_PROBE;
  EXPECT_EQ(run_probe(probe), "app\n");

  std::ifstream in(probe, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string stem = std::string("__ORBEL_BUNDLE_TYPE_") + "VAR_";
  const auto at = bytes.find(stem);
  // This has to stop the test, because the replacement below would otherwise work from npos.
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.find(stem, at + 1), std::string::npos) << "the marker must appear once";
  EXPECT_EQ(bytes.substr(at + stem.size(), 3), "UNK");
  // The new ending is as long as the old one, so nothing else in the executable moves.
  bytes.replace(at + stem.size(), 3, "DEB");

  // The process id in the name keeps test processes that run at the same time from overwriting
  // each other's copy.
  const auto copy = std::filesystem::temp_directory_path() / ("bundle_type_probe_" + std::to_string(::getpid()));
  {
    // The inner block closes the file before it is started. Otherwise part of the bytes could
    // still be buffered, and Linux refuses to execute a file that is open for writing.
    std::ofstream out(copy, std::ios::binary);
    out << bytes;
  }
  // A newly written file has no execute permission, so it could not be started without this.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  EXPECT_EQ(run_probe(copy.string()), "deb\n");
  std::filesystem::remove(copy);
}

}  // namespace
}  // namespace korvandel::commands
