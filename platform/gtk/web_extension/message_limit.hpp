#pragma once
// The largest message the "ipc" message channel carries: as many bytes of UTF-8 as the
// custom scheme takes in a request body, so that an invoke meets the same bound on either
// transport. Shared by the web-process extension, which refuses a larger text before it
// leaves the page's process, and the UI process, which never takes one in.
#include <cstddef>
#include <string>

namespace korvandel::platform::gtk {

inline constexpr std::size_t message_limit = std::size_t{64} << 20;

// What a page is told of a message that is refused for its size.
inline std::string message_over_limit_text() {
  return "message exceeds the limit of " + std::to_string(message_limit) + " bytes";
}

}  // namespace korvandel::platform::gtk
