#pragma once
// The channel fetch command, "plugin:__ORBEL_CHANNEL__|fetch": hands queued channel data to
// the page. It reads the data id from the request header "Orbel-Channel-Id" and answers the
// stored body unchanged (JSON or bytes). The dispatcher exempts it from the access check.
#include <memory>
#include <string_view>

#include "app/command_set.hpp"
#include "bridge/channels/data_queue.hpp"

namespace korvandel::bridge::channels {

inline constexpr std::string_view fetch_set_name = "__ORBEL_CHANNEL__";
inline constexpr std::string_view channel_id_header = "Orbel-Channel-Id";

[[nodiscard]] app::command_set channel_command_set(std::shared_ptr<data_queue> queue);

}  // namespace korvandel::bridge::channels
