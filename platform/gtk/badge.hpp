#pragma once
// The application's launcher badge over the session bus: the launcher-entry signal
// (com.canonical.Unity.LauncherEntry, member Update) that docks and panels showing counts
// listen to, and the same entry answered to a launcher that asks for it (Query) after it
// has started. The entry names the application by its desktop file, which is named after
// the application's identifier.
#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gtk/handles.hpp"
#include "support/expected.hpp"

namespace korvandel::platform::gtk {

// One per process, on the main thread.
class launcher_badge {
 public:
  explicit launcher_badge(std::string identifier);
  ~launcher_badge();
  launcher_badge(const launcher_badge&) = delete;
  launcher_badge& operator=(const launcher_badge&) = delete;

  // Announces the count (absent: no badge) and keeps it for launchers that ask later.
  // Fails when the identifier is empty or there is no session bus.
  result<void> set(std::optional<std::int64_t> count);
  [[nodiscard]] const std::string& identifier() const { return identifier_; }

 private:
  result<GDBusConnection*> connection();
  [[nodiscard]] GVariant* properties() const;
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                             GDBusMethodInvocation* invocation, gpointer self);

  std::string identifier_, app_uri_, object_path_;
  std::optional<std::int64_t> count_;
  object_ptr<GDBusConnection> connection_;
  guint registration_ = 0;
};

}  // namespace korvandel::platform::gtk
