#pragma once
// The commands of the `resources` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::resources {

// The set's name as it appears in command keys ("plugin:resources|<command>").
inline constexpr std::string_view name = "resources";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "core:resources";

inline constexpr std::array<std::string_view, 1> commands{
    "close",
};

}  // namespace korvandel::commands::resources
