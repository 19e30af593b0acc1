#pragma once
// The `notification` command set: `notify`, `request_permission` and
// `is_permission_granted`, and the page script that puts window.Notification on them.
// The set's other granted commands are not handled here, so the dispatcher answers them
// as not found.
#include <string>

#include "app/command_set.hpp"

namespace korvandel::commands::notification {

[[nodiscard]] korvandel::app::command_set command_set();

// The page script with its placeholder filled (this platform is not Windows).
[[nodiscard]] std::string page_script();

}  // namespace korvandel::commands::notification
