#pragma once
// Handing URLs and files to the desktop: xdg-open for the default application (fully
// detached), gtk-launch for a named one, the file manager's ShowItems over D-Bus. No GTK
// type crosses this header.
#include <string>
#include <vector>

#include "support/expected.hpp"

namespace korvandel::platform::gtk {

inline constexpr const char* xdg_open = "/usr/bin/xdg-open";

// Runs `program` with `arguments`, fully detached: a double fork, a new session, standard
// streams on /dev/null, nothing left for this process to reap. Answers once the program
// has started, or with the operating-system error text when it cannot be started.
result<void> launch_detached(const std::string& program, const std::vector<std::string>& arguments);

// Opens a URL or path in its default application: `xdg-open target`, detached. An argument
// beginning with "-" is refused: xdg-open takes no "--" and would read it as an option.
result<void> open_in_default_application(const std::string& target, const std::string& program = xdg_open);

// Runs `gtk-launch application target` and waits for it; a non-zero status answers
// "Launcher <command line> failed with <status>".
result<void> open_with_application(const std::string& application, const std::string& target,
                                   const std::string& program = "gtk-launch");

// Asks the file manager (org.freedesktop.FileManager1.ShowItems on the session bus) to show
// `paths` (absolute) selected. When no file manager answers, opens the folder holding the
// first path with xdg-open instead.
result<void> reveal_in_file_manager(const std::vector<std::string>& paths, const std::string& fallback = xdg_open);

}  // namespace korvandel::platform::gtk
