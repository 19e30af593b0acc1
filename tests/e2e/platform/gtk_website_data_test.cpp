// The application's identifier: the persistent website data store against a real HTTPS
// origin (test_platform.py serves it), cookies kept in SQLite in the application's own
// folder beside local storage and cleared with the rest; and its name on the session bus,
// held while the loop runs and given up when it ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layer_test_support.hpp"
#include "platform/platform.hpp"

namespace korvandel::platform {
namespace {

using layer_test::test_window;
using layer_test::watchdog;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(WebsiteData, CookiesAreKeptInTheApplicationsFolderAndClearedWithTheRest) {
  const std::string origin = environment("KORVANDEL_ORIGIN");
  const std::string page = origin + "website_data.html";
  auto p = make_native_platform(KORVANDEL_TEST_RESOURCES_DIR);
  p->set_application_identifier("com.korvandel.layertest");
  ASSERT_TRUE(p->trust_certificate("127.0.0.1", file_text(environment("KORVANDEL_CERTIFICATE"))));
  std::vector<std::string> seen;
  bool stored_on_disk = false;
  watchdog guard(*p);
  const std::string folder = environment("XDG_DATA_HOME") + "/com.korvandel.layertest";
  int code = p->run([&](const loop_event& e) {
    if (e.type != loop_event::kind::ready) return;
    ASSERT_TRUE(p->create_window(test_window("main")));
    webview_description v;
    v.label = "main-view";
    v.window_label = "main";
    v.url = page;
    v.on_message = [&](const std::string&, std::string message, std::string) {
      seen.push_back(std::move(message));
      if (seen.size() == 1) {
        // The fresh page stored its cookie and value; loaded again, it sees them.
        EXPECT_TRUE(p->load_webview_url("main-view", page));
      } else if (seen.size() == 2) {
        stored_on_disk = file_text(folder + "/cookies.sqlite").find("page") != std::string::npos;
        EXPECT_TRUE(p->act_on_webview("main-view", webview_action::clear_browsing_data));
        EXPECT_TRUE(p->load_webview_url("main-view", page));
      } else {
        p->quit(0);
      }
    };
    ASSERT_TRUE(p->create_webview(v));
  });
  EXPECT_EQ(code, 0) << "the page did not post in time";
  EXPECT_EQ(seen, (std::vector<std::string>{R"({"cookie":"","stored":null})", R"({"cookie":"page=1","stored":"v"})",
                                            R"({"cookie":"","stored":null})"}));
  EXPECT_TRUE(stored_on_disk) << "no cookie in " << folder << "/cookies.sqlite";
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "website data is the user's alone";
}

// A relaunch starts the new process while this one is still ending: the name must be free by
// then, or the new process would hand over to a process about to go and end with it.
TEST(UniqueApplication, TheNameIsHeldWhileTheLoopRunsAndFreeWhenItEnds) {
  const std::string has_owner =
      "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
      "--method org.freedesktop.DBus.NameHasOwner com.korvandel.layertest";
  auto p = make_native_platform(KORVANDEL_TEST_RESOURCES_DIR);
  p->set_application_identifier("com.korvandel.layertest");
  watchdog guard(*p);
  std::string while_running;
  int code = p->run([&](const loop_event& e) {
    if (e.type != loop_event::kind::ready) return;
    while_running = layer_test::run_command(has_owner).output;
    p->quit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(while_running, "(true,)\n");
  EXPECT_EQ(layer_test::run_command(has_owner).output, "(false,)\n");
}

}  // namespace
}  // namespace korvandel::platform
