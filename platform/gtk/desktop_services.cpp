// Desktop services the layer forwards: the clipboard, notifications, the launcher badge,
// opening and revealing files, and privileged shell commands.
#include "platform/gtk/clipboard.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/opener.hpp"
#include "platform/gtk/spawn.hpp"

namespace korvandel::platform::gtk {

result<void> gtk_platform::clear_clipboard() { return gtk::clear_clipboard(); }

result<std::optional<std::string>> gtk_platform::read_clipboard_text() { return gtk::read_clipboard_text(); }

result<void> gtk_platform::write_clipboard_text(const std::string& text) { return gtk::write_clipboard_text(text); }

result<void> gtk_platform::write_clipboard_html(const std::string& html, const std::optional<std::string>& alt_text) {
  return gtk::write_clipboard_html(html, alt_text);
}

result<std::optional<rgba_image>> gtk_platform::read_clipboard_image() { return gtk::read_clipboard_image(); }

result<void> gtk_platform::write_clipboard_image(const rgba_image& image) { return gtk::write_clipboard_image(image); }

result<void> gtk_platform::show_notification(const notification& n) {
  // Delivery is best effort: without a bus or a notification service nothing is shown,
  // and that is not the caller's failure.
  (void)gtk::notifications::deliver(n);
  return {};
}

result<void> gtk_platform::set_badge_count(const std::string& app_identifier, std::optional<std::int64_t> count) {
  if (!badge_ || badge_->identifier() != app_identifier) badge_ = std::make_unique<launcher_badge>(app_identifier);
  return badge_->set(count);
}

result<void> gtk_platform::open_with_default_application(const std::string& url_or_path) {
  return gtk::open_in_default_application(url_or_path);
}

result<void> gtk_platform::open_with_application(const std::string& application, const std::string& url_or_path) {
  return gtk::open_with_application(application, url_or_path);
}

result<void> gtk_platform::reveal_in_file_manager(const std::vector<std::string>& paths) {
  return gtk::reveal_in_file_manager(paths);
}

result<void> gtk_platform::run_privileged_shell_command(const std::string& command) {
  return gtk::run_privileged_shell_command(command);
}

}  // namespace korvandel::platform::gtk
