#pragma once
// The system clipboard through GtkClipboard (the CLIPBOARD selection). Main thread only.
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace korvandel::platform::gtk {

result<void> clear_clipboard();
result<std::optional<std::string>> read_clipboard_text();
result<void> write_clipboard_text(const std::string& text);
result<void> write_clipboard_html(const std::string& html, const std::optional<std::string>& alt_text);
result<std::optional<rgba_image>> read_clipboard_image();
result<void> write_clipboard_image(const rgba_image& image);

}  // namespace korvandel::platform::gtk
