#include "commands/app/bundle_type.hpp"

#include <cstddef>

namespace korvandel::commands::app {
namespace {

constexpr std::size_t marker_length = 27;

// The only copy of the marker in the program. A packaging step finds it in the binary and
// overwrites the last three letters, so the object itself is volatile: the compiler may not
// fold its reads into the value it saw when building. (A constexpr array would also leave
// a second copy of the text in the debug information, where a rewrite could land instead.)
[[gnu::used]] const volatile char bundle_marker[marker_length + 1] = "__ORBEL_BUNDLE_TYPE_VAR_UNK";

}  // namespace

std::string read_bundle_marker() {
  std::string out;
  for (std::size_t i = 0; i < sizeof bundle_marker; ++i) {
    const char c = bundle_marker[i];
    if (c == '\0') break;
    out += c;
  }
  return out;
}

std::string bundle_type_of(std::string_view marker) {
  if (marker.size() != marker_length) return "app";
  const auto kind = marker.substr(marker_length - 3);
  if (kind == "DEB") return "deb";
  if (kind == "RPM") return "rpm";
  if (kind == "APP") return "appimage";
  if (kind == "MSI") return "msi";
  if (kind == "NSS") return "nsis";
  return "app";
}

}  // namespace korvandel::commands::app
