#pragma once
// The link-click hook page script (link_click_hook.js), embedded at build time.
#include <string_view>

namespace korvandel::commands::opener {
extern const std::string_view link_click_hook_js;
}  // namespace korvandel::commands::opener
