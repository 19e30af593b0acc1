#pragma once
// The program: the shell assembled from every part (the command sets, the bridge, the
// access check) on the native platform.
#include "app/context.hpp"

namespace korvandel::shell {

// The generated context with the runtime authority built from the shipped capability table.
result<app::context> shell_context();

// Assembles the builder (the five application sets, the built-in and channel sets, the
// bridge's webview preparer, the start-up update task for after the first page) and runs
// it. Never returns.
[[noreturn]] void run();

}  // namespace korvandel::shell
