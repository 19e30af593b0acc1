#pragma once
// HTTP status codes with their standard reason phrases.
#include <string>
#include <string_view>

namespace korvandel::updater {

// The standard reason phrase, or "<unknown status code>".
[[nodiscard]] std::string_view reason_phrase(long status);

// "404 Not Found".
[[nodiscard]] std::string status_text(long status);

}  // namespace korvandel::updater
