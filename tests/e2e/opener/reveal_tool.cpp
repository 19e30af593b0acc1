// Reveals the paths given on the command line as the shell does, for the D-Bus tests:
// reveal_tool FALLBACK PATH...  Prints "ok" or the error text.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gtk/opener.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: reveal_tool FALLBACK PATH...\n", stderr);
    return 2;
  }
  std::vector<std::string> paths(argv + 2, argv + argc);
  auto revealed = korvandel::platform::gtk::reveal_in_file_manager(paths, argv[1]);
  std::puts(revealed ? "ok" : revealed.error().message.c_str());
  return revealed ? 0 : 1;
}
