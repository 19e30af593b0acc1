// Prints the packaging type the running binary's marker names.
#include <cstdio>

#include "commands/app/bundle_type.hpp"

int main() {
  using namespace korvandel::commands::app;
  std::printf("%s\n", bundle_type_of(read_bundle_marker()).c_str());
  return 0;
}
