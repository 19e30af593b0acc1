#pragma once
// The commands of the `notification` command set, declared once: the handlers, the
// permission manifest and the capability resolver all read this list.
#include <array>
#include <string_view>

namespace korvandel::commands::notification {

// The set's name as it appears in command keys ("plugin:notification|<command>").
inline constexpr std::string_view name = "notification";
// The name of the set's permission manifest.
inline constexpr std::string_view manifest = "notification";

inline constexpr std::array<std::string_view, 16> commands{
    "is_permission_granted",
    "request_permission",
    "notify",
    "register_action_types",
    "register_listener",
    "cancel",
    "get_pending",
    "remove_active",
    "get_active",
    "check_permissions",
    "show",
    "batch",
    "list_channels",
    "delete_channel",
    "create_channel",
    "permission_state",
};

}  // namespace korvandel::commands::notification
