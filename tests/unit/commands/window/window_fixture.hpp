#pragma once
// A test application on the fake platform with two windows, "main" and "other", each
// holding a webview of the same label; commands are called as webview "main" calls them.
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/unit/commands/test_app.hpp"

namespace korvandel::testing {

struct two_windows : ::testing::Test {
  std::unique_ptr<fake_platform> owned = std::make_unique<fake_platform>();
  fake_platform& loop = *owned;
  app::app_handle app{make_test_state(std::move(owned))};

  two_windows() {
    open("main");
    open("other");
    loop.calls.clear();
  }

  void open(const std::string& label) {
    platform::window_description window;
    window.label = label;
    EXPECT_TRUE(loop.create_window(window));
    platform::webview_description webview;
    webview.label = label;
    webview.window_label = label;
    EXPECT_TRUE(loop.create_webview(webview));
    EXPECT_TRUE(app.windows().add_window(label));
    EXPECT_TRUE(app.windows().add_webview(label, label));
  }

  // Runs the command on another thread while the event loop is not running.
  static result<app::reply> without_loop(const app::command_set& set, const app::app_handle& app,
                                         const std::string& command, nlohmann::json body) {
    return std::async(std::launch::async, [&] { return invoke(set, app, command, body); }).get();
  }
};

}  // namespace korvandel::testing
