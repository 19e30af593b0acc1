#pragma once
// The packaging type, read from a marker that a packaging step may rewrite in the binary.
#include <string>
#include <string_view>

namespace korvandel::commands::app {

// The marker's bytes as they are now in the running binary, read at run time.
[[nodiscard]] std::string read_bundle_marker();
// The type the marker names: its last three letters "DEB" deb, "RPM" rpm, "APP" appimage,
// "MSI" msi, "NSS" nsis; anything else, or a marker that is not 27 bytes long, "app".
[[nodiscard]] std::string bundle_type_of(std::string_view marker);

}  // namespace korvandel::commands::app
