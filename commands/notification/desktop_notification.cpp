/*
 * Copies a page's notification options into a self-contained value without calling the platform,
 * so that notify can move the result into a worker task and show it there.
 */
#include "commands/notification/desktop_notification.hpp"

namespace korvandel::commands::notification {

platform::platform::notification desktop_notification(const options& opts, const std::string& product_name,
                                                      const std::string& identifier) {
  platform::platform::notification out;
  out.app_identifier = identifier;
  out.title = opts.title.value_or(product_name);
  out.body = opts.body.value_or(std::string());
  out.icon = opts.icon;
  out.sound = opts.sound;
  return out;
}

}  // namespace korvandel::commands::notification
