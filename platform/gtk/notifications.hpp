#pragma once
// Desktop notifications over the session bus (org.freedesktop.Notifications). No GLib type
// appears here; the GTK platform's show_notification() hands its argument to deliver().
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace korvandel::platform::gtk::notifications {

// The `sound-name` hint for a sound name: the macOS default-sound name selects the
// desktop's default notification sound, any other non-empty name is passed on, and an
// empty or absent name gives no hint.
[[nodiscard]] std::optional<std::string> sound_name_hint(const std::optional<std::string>& sound);

// The `desktop-entry` hint: `identifier` when a desktop file named after it exists in the
// applications folder of an XDG data directory. Decided on the first call; later calls
// answer the same, whatever they pass.
[[nodiscard]] std::optional<std::string> desktop_entry_hint(const std::string& identifier);

// Sends the notification and waits at most 2 seconds for the service's answer, which
// counts as delivery. Any thread. Without a session bus or a notification service nothing
// is shown and nothing fails: the answer only says whether the service took it. A click on
// the notification closes it (the loop of the main context must run for that). The summary
// goes as it is; the body is escaped for services that read markup in it, so that text a
// page relays shows as text.
bool deliver(const korvandel::platform::platform::notification& n);

}  // namespace korvandel::platform::gtk::notifications
