#include "platform/gtk/notifications.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "platform/gtk/handles.hpp"
#include "support/random.hpp"

namespace korvandel::platform::gtk::notifications {
namespace {

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";
constexpr const char* interface = "org.freedesktop.Notifications";
constexpr const char* app_name = "Korvandel";
constexpr int reply_timeout_ms = 2000;
constexpr std::string_view default_sound_name = "NSUserNotificationDefaultSoundName";
constexpr const char* desktop_default_sound = "message-new-instant";

// A fresh random version-4 UUID in its text form; empty when the random source fails.
std::string uuid_v4() {
  auto bytes = random::bytes(16);
  if (!bytes) return {};
  auto& b = *bytes;
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  std::string out;
  static constexpr char digits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[b[i] >> 4];
    out += digits[b[i] & 0x0f];
  }
  return out;
}

// Notifications this process has shown and not yet seen closed, by the service's id, with
// the identifier each delivery was given. Clicks on them close them.
class shown_table {
 public:
  void add(GDBusConnection* connection, std::uint32_t id, std::string identifier) {
    std::lock_guard lock(mutex_);
    if (!subscribed_) {
      // Signals arrive in the main context, where the event loop runs.
      g_dbus_connection_signal_subscribe(connection, nullptr, interface, nullptr, object_path, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &shown_table::on_signal, this, nullptr);
      subscribed_ = true;
    }
    ids_.emplace_back(id, std::move(identifier));
  }

 private:
  static void on_signal(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar* signal,
                        GVariant* parameters, gpointer self_pointer) {
    auto* self = static_cast<shown_table*>(self_pointer);
    const std::string_view name(signal);
    if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      if (std::string_view(action) != "default" || !self->forget(id)) return;
      g_dbus_connection_call(connection, service, object_path, interface, "CloseNotification", g_variant_new("(u)", id),
                             nullptr, G_DBUS_CALL_FLAGS_NONE, reply_timeout_ms, nullptr, nullptr, nullptr);
    } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0, reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      (void)self->forget(id);
    }
  }

  bool forget(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    for (auto it = ids_.begin(); it != ids_.end(); ++it) {
      if (it->first == id) {
        ids_.erase(it);
        return true;
      }
    }
    return false;
  }

  std::mutex mutex_;
  bool subscribed_ = false;
  std::vector<std::pair<std::uint32_t, std::string>> ids_ = {};
};

shown_table& shown() {
  // One table for the life of the process: the signal subscription points at it.
  static shown_table* table = new shown_table();
  return *table;
}

bool desktop_file_exists(const std::string& file_name) {
  std::vector<std::filesystem::path> dirs;
  dirs.emplace_back(g_get_user_data_dir());
  for (const gchar* const* dir = g_get_system_data_dirs(); dir && *dir; ++dir) dirs.emplace_back(*dir);
  for (const auto& dir : dirs) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / "applications" / file_name, ec)) return true;
  }
  return false;
}

// Milliseconds left until `deadline`, at least one: the service's answers share one wait.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  return static_cast<int>(std::max<std::int64_t>(left, 1));
}

// Whether the service reads markup in notification bodies (it lists "body-markup" among its
// capabilities). When it cannot be asked, it is taken to read markup: escaped text then shows
// its entities on a plain server, which is better than a link on a markup one.
bool reads_body_markup(GDBusConnection* connection, int timeout_ms) {
  GError* failure = nullptr;
  variant_ptr answer(g_dbus_connection_call_sync(connection, service, object_path, interface, "GetCapabilities",
                                                 nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, timeout_ms,
                                                 nullptr, &failure));
  error_ptr error(failure);
  if (!answer) return true;
  variant_ptr capabilities(g_variant_get_child_value(answer.get(), 0));
  const gchar* capability = nullptr;
  GVariantIter iter;
  g_variant_iter_init(&iter, capabilities.get());
  while (g_variant_iter_next(&iter, "&s", &capability)) {
    if (std::string_view(capability) == "body-markup") return true;
  }
  return false;
}

// The body as text for a service that reads markup: what a page relays from its users must
// not become a link, an image or formatting.
std::string escape_markup(const std::string& text) {
  string_ptr escaped(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
  return escaped.get();
}

}  // namespace

std::optional<std::string> sound_name_hint(const std::optional<std::string>& sound) {
  if (!sound || sound->empty()) return std::nullopt;
  if (*sound == default_sound_name) return std::string(desktop_default_sound);
  return *sound;
}

std::optional<std::string> desktop_entry_hint(const std::string& identifier) {
  static std::once_flag decided;
  static std::optional<std::string> entry;
  std::call_once(decided, [&] {
    if (!identifier.empty() && desktop_file_exists(identifier + ".desktop")) entry = identifier;
  });
  return entry;
}

bool deliver(const korvandel::platform::platform::notification& n) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply_timeout_ms);
  GError* failure = nullptr;
  object_ptr<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure));
  error_ptr bus_error(failure);
  if (!connection) return false;

  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (auto sound = sound_name_hint(n.sound)) {
    g_variant_builder_add(&hints, "{sv}", "sound-name", g_variant_new_string(sound->c_str()));
  }
  if (auto entry = desktop_entry_hint(n.app_identifier)) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(entry->c_str()));
  }
  std::string body = n.body.value_or(std::string());
  if (reads_body_markup(connection.get(), remaining_ms(deadline))) body = escape_markup(body);
  const gchar* const no_actions[] = {nullptr};
  GVariant* parameters =
      g_variant_new("(susss^asa{sv}i)", app_name, 0u, "", n.title.c_str(), body.c_str(), no_actions, &hints, -1);

  variant_ptr answer(g_dbus_connection_call_sync(connection.get(), service, object_path, interface, "Notify",
                                                 parameters, G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
                                                 remaining_ms(deadline), nullptr, &failure));
  error_ptr notify_error(failure);
  if (!answer) return false;
  guint32 id = 0;
  g_variant_get(answer.get(), "(u)", &id);
  shown().add(connection.get(), id, uuid_v4());
  return true;
}

}  // namespace korvandel::platform::gtk::notifications
