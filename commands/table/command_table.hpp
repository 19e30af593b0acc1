#pragma once
// Every command set's declared command list, in one table: the capability resolver
// builds the permission manifests from it, and each set's handlers are checked against it.
#include <array>
#include <span>
#include <string_view>

#include "commands/app/command_list.hpp"
#include "commands/clipboard_manager/command_list.hpp"
#include "commands/event/command_list.hpp"
#include "commands/image/command_list.hpp"
#include "commands/menu/command_list.hpp"
#include "commands/notification/command_list.hpp"
#include "commands/opener/command_list.hpp"
#include "commands/path/command_list.hpp"
#include "commands/process/command_list.hpp"
#include "commands/resources/command_list.hpp"
#include "commands/tray/command_list.hpp"
#include "commands/updater/command_list.hpp"
#include "commands/webview/command_list.hpp"
#include "commands/window/command_list.hpp"

namespace korvandel::commands {

struct command_set_list {
  std::string_view name;      // as in command keys: "window"
  std::string_view manifest;  // as in permission identifiers: "core:window"
  std::span<const std::string_view> commands;
};

inline constexpr std::array<command_set_list, 14> command_set_lists{{
    {commands::app::name, commands::app::manifest, commands::app::commands},
    {commands::clipboard_manager::name, commands::clipboard_manager::manifest, commands::clipboard_manager::commands},
    {commands::event::name, commands::event::manifest, commands::event::commands},
    {commands::image::name, commands::image::manifest, commands::image::commands},
    {commands::menu::name, commands::menu::manifest, commands::menu::commands},
    {commands::notification::name, commands::notification::manifest, commands::notification::commands},
    {commands::opener::name, commands::opener::manifest, commands::opener::commands},
    {commands::path::name, commands::path::manifest, commands::path::commands},
    {commands::process::name, commands::process::manifest, commands::process::commands},
    {commands::resources::name, commands::resources::manifest, commands::resources::commands},
    {commands::tray::name, commands::tray::manifest, commands::tray::commands},
    {commands::updater::name, commands::updater::manifest, commands::updater::commands},
    {commands::webview::name, commands::webview::manifest, commands::webview::commands},
    {commands::window::name, commands::window::manifest, commands::window::commands},
}};

// The declared list of the set with this name (as in command keys), or null.
[[nodiscard]] constexpr const command_set_list* find_command_set_list(std::string_view name) {
  for (const auto& set : command_set_lists) {
    if (set.name == name) return &set;
  }
  return nullptr;
}

}  // namespace korvandel::commands
