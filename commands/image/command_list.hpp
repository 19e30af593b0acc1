#pragma once
// The commands of the `image` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::image {

// The set's name as it appears in command keys ("plugin:image|<command>").
inline constexpr std::string_view name = "image";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "core:image";

inline constexpr std::array<std::string_view, 5> commands{
    "new", "from_bytes", "from_path", "rgba", "size",
};

}  // namespace korvandel::commands::image
