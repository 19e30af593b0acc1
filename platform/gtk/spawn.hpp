#pragma once
// Running a helper program and waiting for it: standard streams on /dev/null, no blocked
// signals, default SIGPIPE. No GTK type crosses this header.
#include <string>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::platform::gtk {

// Runs argv[0] (looked up on PATH) with `argv` and waits for it to end. Answers the wait
// status, or the operating-system error text when it cannot be started.
result<int> spawn_and_wait(const std::vector<std::string>& argv);

// "exit status: N" or "signal: N" for a wait status.
[[nodiscard]] std::string describe_wait_status(int status);

// Runs `command` with `/bin/sh -c` as the administrator through pkexec (the desktop's
// authorisation agent asks the user) and waits. Fails with a text naming the status when
// the command fails or the authorisation is refused.
result<void> run_privileged_shell_command(const std::string& command, const std::string& program = "pkexec");

}  // namespace korvandel::platform::gtk
