#pragma once
// Calls as a page makes them. The body is read by the custom-scheme intake exactly as the
// shell reads an application/json POST (depth limit, parser, refusals), so the targets hand
// the command readers the values commands see.
#include <optional>
#include <string>
#include <string_view>

#include "app/command_set.hpp"

namespace korvandel::fuzz {

// A call of `command` from webview "main" of window "main" with the JSON text `body`; none
// when the intake refuses the text (not JSON, nested too deeply).
[[nodiscard]] std::optional<app::call> page_call(const app::app_handle& app, std::string command,
                                                 std::string_view body);

}  // namespace korvandel::fuzz
