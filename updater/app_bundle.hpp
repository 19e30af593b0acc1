#pragma once
// The application bundle: a directory "X.app" holding "Contents/Info.plist" and, in
// "Contents/MacOS", the executable that the property list names.
#include <filesystem>
#include <string>

#include "support/expected.hpp"
#include "support/semver.hpp"

namespace korvandel::updater {

// The CFBundleExecutable string of a property list file (XML or binary); empty when the file
// cannot be read, holds no dictionary or no such string.
[[nodiscard]] std::string bundle_executable_name(const std::filesystem::path& info_plist);

// The version the bundle reports: the CFBundleShortVersionString of its Contents/Info.plist,
// read as a semantic version. Fails when there is no such string or it is not one.
result<semver::version> bundle_version(const std::filesystem::path& bundle);

// Succeeds when `bundle` is the bundle `executable` runs from: a real directory whose name
// ends in ".app", with `executable` as "Contents/MacOS/<name>" inside it and
// "Contents/Info.plist" naming <name> as its CFBundleExecutable. An update replaces the whole
// bundle directory, so it must never be anything else (a "bin" folder, a home directory).
result<void> check_installable_bundle(const std::filesystem::path& bundle, const std::filesystem::path& executable);

}  // namespace korvandel::updater
