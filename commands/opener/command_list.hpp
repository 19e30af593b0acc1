#pragma once
// The commands of the `opener` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::opener {

// The set's name as it appears in command keys ("plugin:opener|<command>").
inline constexpr std::string_view name = "opener";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "opener";

inline constexpr std::array<std::string_view, 3> commands{
    "open_url",
    "reveal_item_in_dir",
    "open_path",
};

}  // namespace korvandel::commands::opener
