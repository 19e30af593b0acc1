#pragma once
// The text of a bundle's Info.plist (XML) that names the bundle's executable.
#include <string>
#include <string_view>

namespace korvandel::test {

inline std::string info_plist_naming(std::string_view executable) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>" +
         std::string(executable) + "</string></dict></plist>\n";
}

}  // namespace korvandel::test
