#pragma once
// The `updater` command set. Its setup step reads the configuration object under `updater`
// (an endpoint that is not https stops start-up). Its commands, all asynchronous, let a page
// drive an update itself: `check` answers null or the update's metadata with the update kept
// as a resource; `download` reports on the `onEvent` channel and answers the verified bytes'
// resource id; `install` installs them; `download_and_install` does both.
#include "app/command_set.hpp"
#include "updater/app_updater.hpp"

namespace korvandel::commands::updater {

// The set's `onEvent` channels use the application's channel data queue. `stand_ins` take
// the place of the running executable and this build's platform names (tests).
[[nodiscard]] korvandel::app::command_set command_set(korvandel::updater::stand_ins stand_ins = {});

}  // namespace korvandel::commands::updater
