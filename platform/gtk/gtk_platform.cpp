// The layer's construction and teardown, and the factories the shell makes it with.
#include "platform/gtk/gtk_platform.hpp"

#include <filesystem>
#include <system_error>

namespace korvandel::platform {
namespace gtk {

gtk_platform::gtk_platform(std::string resources)
    : main_thread_(std::this_thread::get_id()),
      resources_(std::move(resources)),
      scheme_requests_(std::make_unique<scheme_requests>(*this, [this](WebKitWebView* view) {
        for (const auto& [_, slot] : windows_) {
          if (slot->webview == view) return slot->webview_label;
        }
        return std::string();
      })) {}

gtk_platform::~gtk_platform() {
  // First: answers that come later from other threads then lead nowhere.
  scheme_requests_.reset();
  if (settings_) g_signal_handlers_disconnect_by_data(settings_, this);
  if (network_watch_) g_signal_handler_disconnect(g_network_monitor_get_default(), network_watch_);
  for (auto& [_, slot] : windows_) {
    if (slot->drag.leave_source) g_source_remove(slot->drag.leave_source);
  }
  if (menu_install_) g_source_remove(menu_install_);
  if (popup_) gtk_widget_destroy(popup_.get());
  popup_.reset();
  // The application is released before the certificates.
  app_.reset();
  trusted_.clear();
}

}  // namespace gtk

std::unique_ptr<platform> make_native_platform(std::string resources_directory) {
  return std::make_unique<gtk::gtk_platform>(std::move(resources_directory));
}

std::unique_ptr<platform> make_native_platform() {
  // The executable is Contents/MacOS/<name>; the resources are in Contents/Resources.
  std::error_code failed;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return make_native_platform(std::string{});
  return make_native_platform((executable.parent_path().parent_path() / "Resources").string());
}

}  // namespace korvandel::platform
