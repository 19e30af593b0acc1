// Window entries as a page sends them to the window set's `create` command: the input is
// the command's JSON body, whose `options` member is read as a window entry and then turned
// into the descriptions the platform would get. A background colour that reads must read
// again from its "#rrggbbaa" form, and the webview's start URL must be one that parses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/main_window.hpp"
#include "app/window_config.hpp"
#include "bridge/args/arguments.hpp"
#include "support/url.hpp"
#include "tests/fuzz/fault.hpp"
#include "tests/fuzz/fuzz_input.hpp"
#include "tests/fuzz/page_call.hpp"

namespace {

using namespace korvandel;

std::string hex_of(const app::color& c) {
  char text[10];
  (void)std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", c.red, c.green, c.blue, c.alpha);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = fuzz::text_of(data, size);
  const auto call = fuzz::page_call(app::app_handle(nullptr), "create", body);
  if (!call) return 0;
  auto entry = bridge::args::required<app::window_config>(*call, "options", app::read_window_config);
  if (!entry) return 0;

  if (entry->background_color) {
    const std::string hex = hex_of(*entry->background_color);
    auto again = app::read_color(hex);
    if (!again || *again != *entry->background_color) fuzz::fault("a colour does not read back from " + hex, body);
  }
  (void)app::describe_window(*entry);
  if (auto webview = app::describe_webview(*entry)) {
    if (!url::parse(webview->url)) fuzz::fault("the start URL does not parse: " + webview->url, body);
  }
  return 0;
}
