#pragma once
// What one delivery shows, built from the page's options.
#include <string>

#include "commands/notification/options.hpp"
#include "platform/platform.hpp"

namespace korvandel::commands::notification {

// Title: the options' title, or the product name when the options have none (an empty
// title stays empty). Body: empty when absent. Sound: as given (empty means none).
[[nodiscard]] platform::platform::notification desktop_notification(const options& opts,
                                                                    const std::string& product_name,
                                                                    const std::string& identifier);

}  // namespace korvandel::commands::notification
