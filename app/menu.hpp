#pragma once
// The default application menu, installed before any window exists.
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace korvandel::app {

inline constexpr std::string_view window_menu_id = "__orbel_window_menu__";
inline constexpr std::string_view help_menu_id = "__orbel_help_menu__";

// A stored item text as shown: every "&" (mnemonic mark) removed.
[[nodiscard]] std::string menu_text(std::string_view stored);

// The menu bar for the application named `app_name`, version `version`.
[[nodiscard]] platform::application_menu default_menu(const std::string& app_name, const std::string& version);

}  // namespace korvandel::app
