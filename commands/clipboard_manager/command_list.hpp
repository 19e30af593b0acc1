#pragma once
// The commands of the `clipboard-manager` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::clipboard_manager {

// The set's name as it appears in command keys ("plugin:clipboard-manager|<command>").
inline constexpr std::string_view name = "clipboard-manager";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "clipboard-manager";

inline constexpr std::array<std::string_view, 6> commands{
    "write_text", "read_text", "write_html", "clear", "read_image", "write_image",
};

}  // namespace korvandel::commands::clipboard_manager
