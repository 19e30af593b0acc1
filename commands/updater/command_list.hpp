#pragma once
// The commands of the `updater` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::updater {

// The set's name as it appears in command keys ("plugin:updater|<command>").
inline constexpr std::string_view name = "updater";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "updater";

inline constexpr std::array<std::string_view, 4> commands{
    "check",
    "download",
    "install",
    "download_and_install",
};

}  // namespace korvandel::commands::updater
