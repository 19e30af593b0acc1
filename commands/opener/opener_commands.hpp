#pragma once
// The `opener` command set: open_url (guarded by the URL scope), reveal_item_in_dir and
// open_path (path scope entries), all asynchronous, and the link-click hook page script.
#include <functional>
#include <string>

#include "app/command_set.hpp"
#include "platform/platform.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::opener {

// Runs the named application with a URL or path and waits for it to end.
using named_launcher =
    std::function<result<void>(platform::platform& native, const std::string& application, const std::string& target)>;

struct options {
  // Installs the link-click hook page script in every page.
  bool link_click_hook = true;
  // Opening with a named application; without one such requests answer the
  // "API not supported on the current platform" text.
  named_launcher launch_with;
};

// The `with` value that means the default application too.
inline constexpr std::string_view in_app_browser = "inAppBrowser";

[[nodiscard]] korvandel::app::command_set command_set(options settings = {});

}  // namespace korvandel::commands::opener
