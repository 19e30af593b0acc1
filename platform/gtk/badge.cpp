/*
 * Publishes an application's count to desktop launchers over the session bus. The first `set`
 * opens the connection and exports an object that answers Query; each `set` then stores the count
 * and broadcasts it as an Update signal. Both routes build their payload from the stored count, so
 * a launcher that asks late gets the values last stored. The exported object points back at the
 * badge, and the destructor withdraws it.
 */
#include "platform/gtk/badge.hpp"

#include <string_view>

namespace korvandel::platform::gtk {
namespace {

constexpr const char* entry_interface = "com.canonical.Unity.LauncherEntry";
constexpr const char* entry_description = R"(<node>
  <interface name="com.canonical.Unity.LauncherEntry">
    <method name="Query">
      <arg type="s" name="app_uri" direction="out"/>
      <arg type="a{sv}" name="properties" direction="out"/>
    </method>
    <signal name="Update">
      <arg type="s" name="app_uri"/>
      <arg type="a{sv}" name="properties"/>
    </signal>
  </interface>
</node>)";

// The entry's object path: the identifier with every character an object path may not
// hold replaced by '_'.
std::string entry_path(const std::string& identifier) {
  std::string path = "/com/canonical/unity/launcherentry/";
  // Works byte by byte: "org.example.my-app" ends the path as "org_example_my_app", and a two-byte
  // UTF-8 letter becomes two underscores. Distinct identifiers can therefore share a path.
  for (char c : identifier) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    path += allowed ? c : '_';
  }
  return path;
}

// Reads the string that follows <key>CFBundleIdentifier</key> in the top dictionary.
}  // namespace

// The later members are built from identifier_, not from the moved-from parameter, so identifier_
// must stay declared first.
launcher_badge::launcher_badge(std::string identifier)
    : identifier_(std::move(identifier)),
      app_uri_("application://" + identifier_ + ".desktop"),
      object_path_(entry_path(identifier_)) {}

launcher_badge::~launcher_badge() {
  // The registration holds a raw `this`, so it has to go before the badge does. A zero id means
  // the object was never registered.
  if (registration_) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

result<void> launcher_badge::set(std::optional<std::int64_t> count) {
  if (identifier_.empty()) return fail("the badge needs the application's identifier");
  auto bus = connection();
  if (!bus) return unexpected(bus.error());
  // Stored before the signal is built, because properties() reads it. It stays stored even if
  // sending fails, while a missing bus returns earlier and leaves the old count.
  count_ = count;
  GError* failure = nullptr;
  // The null destination makes this a broadcast. "@a{sv}" takes the ready-made dictionary as it
  // is, and its floating reference is consumed along with the tuple's.
  bool sent = g_dbus_connection_emit_signal(*bus, nullptr, object_path_.c_str(), entry_interface, "Update",
                                            g_variant_new("(s@a{sv})", app_uri_.c_str(), properties()), &failure);
  error_ptr error(failure);
  if (!sent) return fail(std::string("the badge could not be announced: ") + error->message);
  return {};
}

result<GDBusConnection*> launcher_badge::connection() {
  // A failed attempt leaves connection_ empty, so the next `set` tries the bus again.
  if (connection_) return connection_.get();
  GError* failure = nullptr;
  object_ptr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure));
  error_ptr error(failure);
  if (!bus) {
    return fail(std::string("the badge is not available without a session bus (") +
                (error ? error->message : "no address") + ")");
  }
  // A launcher that starts later asks the entry for the count. Without the object the
  // signal still reaches the launchers that are running, so a failure here is not the
  // caller's.
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(entry_description, nullptr);
  // The empty property slots match the interface description, which declares no properties.
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  registration_ = g_dbus_connection_register_object(bus.get(), object_path_.c_str(), node->interfaces[0], &vtable, this,
                                                    nullptr, nullptr);
  // The registration holds its own reference to the interface description, so the parsed node can
  // be released.
  g_dbus_node_info_unref(node);
  connection_ = std::move(bus);
  return connection_.get();
}

GVariant* launcher_badge::properties() const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  // A count of 5 gives 5 and visible, 0 gives 0 and still visible, and an absent count gives 0 and
  // hidden.
  g_variant_builder_add(&builder, "{sv}", "count", g_variant_new_int64(count_.value_or(0)));
  g_variant_builder_add(&builder, "{sv}", "count-visible", g_variant_new_boolean(count_.has_value()));
  return g_variant_builder_end(&builder);
}

void launcher_badge::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                    GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
  auto* badge = static_cast<launcher_badge*>(self);
  // Each path answers the invocation exactly once, which also gives up its reference; it must not
  // be used afterwards.
  if (std::string_view(method) != "Query") {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s",
                                          method);
    return;
  }
  g_dbus_method_invocation_return_value(invocation,
                                        g_variant_new("(s@a{sv})", badge->app_uri_.c_str(), badge->properties()));
}

}  // namespace korvandel::platform::gtk
