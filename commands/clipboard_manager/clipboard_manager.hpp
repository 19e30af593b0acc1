#pragma once
// The `clipboard-manager` command set: plain text, HTML and images on the system clipboard.
// Commands run on the worker pool; every clipboard call is made on the main thread, under
// the clipboard state's lock, and none is made after the state was released at exit.
#include "app/command_set.hpp"

namespace korvandel::commands::clipboard_manager {

[[nodiscard]] korvandel::app::command_set command_set();

}  // namespace korvandel::commands::clipboard_manager
