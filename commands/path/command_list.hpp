#pragma once
// The commands of the `path` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::path {

// The set's name as it appears in command keys ("plugin:path|<command>").
inline constexpr std::string_view name = "path";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "core:path";

inline constexpr std::array<std::string_view, 8> commands{
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};

}  // namespace korvandel::commands::path
