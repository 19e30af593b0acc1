#pragma once
// The commands of the `event` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::event {

// The set's name as it appears in command keys ("plugin:event|<command>").
inline constexpr std::string_view name = "event";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "core:event";

inline constexpr std::array<std::string_view, 4> commands{
    "listen",
    "unlisten",
    "emit",
    "emit_to",
};

}  // namespace korvandel::commands::event
