#pragma once
// The last step of the exit path when a restart was requested: start the application's
// executable again with this process's arguments and end with status 0.
#include "app/app_handle.hpp"

namespace korvandel::updater {

// Never returns: the process ends with status 0 whether or not the new one started.
[[noreturn]] void relaunch_application(const app::app_handle& app);

}  // namespace korvandel::updater
