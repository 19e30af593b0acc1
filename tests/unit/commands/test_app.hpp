#pragma once
// A test application on the fake platform, and calls made to a set's handlers directly.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/command_set.hpp"
#include "app/config.hpp"
#include "app/context.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace korvandel::testing {

inline std::shared_ptr<app::app_state> make_test_state(
    std::unique_ptr<platform::platform> native = std::make_unique<fake_platform>()) {
  auto state = std::make_shared<app::app_state>();
  auto ctx = app::make_context(nlohmann::json::parse(app::embedded_configuration_text()));
  EXPECT_TRUE(ctx) << ctx.error().message;
  if (ctx) state->ctx = std::move(*ctx);
  state->native = std::move(native);
  return state;
}

// A call of command `name` from webview "main" of window "main".
inline app::call make_call(const app::app_handle& app, const std::string& name, app::payload body) {
  return app::call{app, "main", "main", name, std::move(body), {}};
}

// Runs command `name` of `set` as webview "main" would.
inline result<app::reply> invoke(const app::command_set& set, const app::app_handle& app, const std::string& name,
                                 app::payload body = nlohmann::json::object()) {
  const auto* command = set.find(name);
  if (!command) return fail("Command " + name + " not found");
  return command->handler(make_call(app, name, std::move(body)));
}

inline nlohmann::json json_of(const result<app::reply>& r) {
  EXPECT_TRUE(r) << r.error().message;
  if (!r) return nullptr;
  return std::get<nlohmann::json>(*r);
}

inline std::string error_of(const result<app::reply>& r) {
  EXPECT_FALSE(r);
  return r ? std::string("<no error>") : r.error().message;
}

}  // namespace korvandel::testing
