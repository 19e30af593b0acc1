/*
 * Hands out the API bundles embedded in the program as a list of strings that the caller owns.
 */
#include "bridge/js/global_api.hpp"

#include <string_view>

namespace korvandel::bridge {

namespace sources {
// Assembled from api/ and embedded at build time (CMakeLists.txt).
extern const std::string_view api_core_js;
extern const std::string_view api_clipboard_manager_js;
extern const std::string_view api_notification_js;
extern const std::string_view api_opener_js;
extern const std::string_view api_process_js;
extern const std::string_view api_updater_js;
}  // namespace sources

std::vector<std::string> global_api_scripts() {
  // The braces fix the order of injection. A further bundle needs a declaration above and its
  // place here, after the core that it builds on.
  return {std::string(sources::api_core_js),         std::string(sources::api_clipboard_manager_js),
          std::string(sources::api_notification_js), std::string(sources::api_opener_js),
          std::string(sources::api_process_js),      std::string(sources::api_updater_js)};
}

}  // namespace korvandel::bridge
