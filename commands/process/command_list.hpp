#pragma once
// The commands of the `process` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::process {

// The set's name as it appears in command keys ("plugin:process|<command>").
inline constexpr std::string_view name = "process";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "process";

inline constexpr std::array<std::string_view, 2> commands{
    "restart",
    "exit",
};

}  // namespace korvandel::commands::process
