#pragma once
// The text of a bundle's Info.plist (XML): the executable it names and the version it
// reports, by default 1.2.0, the version the tests' releases are announced as.
#include <string>
#include <string_view>

namespace korvandel::test {

inline std::string info_plist_naming(std::string_view executable, std::string_view version = "1.2.0") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>" +
         std::string(executable) + "</string><key>CFBundleShortVersionString</key><string>" + std::string(version) +
         "</string></dict></plist>\n";
}

}  // namespace korvandel::test
