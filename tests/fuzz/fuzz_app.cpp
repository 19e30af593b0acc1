/*
 * Builds one application on the fake platform and keeps it for the whole process. shared_app()
 * runs make_app() at its first call and hands out that same application afterwards, so what a
 * target adds to its resource tables stays for later inputs; forget() empties just the platform's
 * records.
 */
#include "tests/fuzz/fuzz_app.hpp"

#include <memory>

#include "app/app_state.hpp"
#include "app/config.hpp"
#include "app/context.hpp"
#include "tests/fuzz/fault.hpp"

namespace korvandel::fuzz {
namespace {

fuzz_app make_app() {
  auto state = std::make_shared<app::app_state>();
  auto ctx = app::make_context(nlohmann::json::parse(app::embedded_configuration_text()));
  if (!ctx) fault("the embedded configuration does not read", ctx.error().message);
  state->ctx = std::move(*ctx);
  auto native = std::make_unique<testing::fake_platform>();
  fuzz_app made;
  // The raw pointer must be taken here, before ownership moves into the state.
  made.platform = native.get();
  state->native = std::move(native);
  made.handle = app::app_handle(state);
  platform::window_description window;
  window.label = "main";
  platform::webview_description webview;
  webview.label = webview.window_label = "main";
  // The window goes before its webview, on the platform and in the handle alike; a failed step
  // skips the rest.
  if (!made.platform->create_window(window) || !made.platform->create_webview(webview) ||
      !made.handle.windows().add_window("main") || !made.handle.windows().add_webview("main", "main")) {
    fault("the fuzz application's window could not be made", "");
  }
  made.forget();
  return made;
}

}  // namespace

void fuzz_app::forget() const {
  platform->calls.clear();
  platform->scripts.clear();
}

const fuzz_app& shared_app() {
  static const fuzz_app app = make_app();
  return app;
}

}  // namespace korvandel::fuzz
