// The permission manifests generated from the command lists, and the resolved capability
// table the binary carries.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/acl/resolved_table.hpp"
#include "tools/capability_resolver/manifest.hpp"

namespace korvandel::acl {
namespace {

// Set by the build; the remote patterns in the shipped table are expected to be made from the same
// host.
const std::string host = KORVANDEL_TEST_ORIGIN_HOST;

TEST(AclManifests, PermissionCountsPerManifest) {
  // Each command gives one allow and one deny permission, so the counts are even. The exception is
  // opener with 7, which also has allow-default-urls, a permission without a command.
  const std::map<std::string, std::size_t> expected{
      {"clipboard-manager", 12}, {"core", 0},          {"core:app", 30},      {"core:event", 8}, {"core:image", 10},
      {"core:menu", 44},         {"core:path", 16},    {"core:resources", 2}, {"core:tray", 24}, {"core:webview", 36},
      {"core:window", 156},      {"notification", 32}, {"opener", 7},         {"process", 4},    {"updater", 8},
  };
  std::map<std::string, std::size_t> actual;
  std::size_t total = 0;
  for (const auto& m : capability::build_manifests()) {
    actual[m.name] = m.permissions.size();
    // Summed apart from the map, where a second manifest of the same name would replace the first
    // count. Such a duplicate would still raise this total above 389.
    total += m.permissions.size();
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(total, 389u);
}

// Returns a reference into the given list, so the caller must keep the list in a variable while it
// uses the result. A name that is not found throws, which fails the test instead of handing back
// some other manifest.
const capability::manifest& manifest_named(const std::vector<capability::manifest>& all, std::string_view name) {
  for (const auto& m : all) {
    if (m.name == name) return m;
  }
  throw std::out_of_range(std::string(name));
}

TEST(AclManifests, PermissionsAreBuiltFromCommandNames) {
  const auto manifests = capability::build_manifests();
  const auto& clipboard = manifest_named(manifests, "clipboard-manager");
  // Permission names replace the underscores of the command with hyphens, while the command lists
  // keep the original spelling: write_text is listed under allow-write-text and deny-write-text.
  const auto& allow = clipboard.permissions.at("allow-write-text");
  EXPECT_EQ(allow.commands_allowed, std::vector<std::string>{"write_text"});
  EXPECT_TRUE(allow.commands_denied.empty());
  const auto& deny = clipboard.permissions.at("deny-write-text");
  EXPECT_EQ(deny.commands_denied, std::vector<std::string>{"write_text"});
  EXPECT_TRUE(deny.commands_allowed.empty());
  // No permission of this plugin is on by default, so a capability has to name the ones it wants.
  EXPECT_TRUE(clipboard.default_set.empty());

  const auto& window = manifest_named(manifests, "core:window");
  EXPECT_TRUE(window.permissions.contains("allow-set-badge-count"));
  EXPECT_TRUE(window.permissions.contains("deny-internal-toggle-maximize"));

  const auto& opener = manifest_named(manifests, "opener");
  // Carries only a scope: it allows no command itself and works beside allow-open-url, which the
  // default set lists with it.
  const auto& urls = opener.permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.commands_allowed.empty());
  EXPECT_TRUE(urls.commands_denied.empty());
  ASSERT_TRUE(urls.scope.has_value());
  // Compares the serialised array as one string, so the order of the patterns counts as well as
  // their text.
  EXPECT_EQ(nlohmann::json(urls.scope->allow).dump(),
            R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])");
  EXPECT_TRUE(urls.scope->deny.empty());
  // The default set is an ordered list of permission names, and this comparison fixes the order
  // too.
  EXPECT_EQ(opener.default_set,
            (std::vector<std::string>{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
}

TEST(AclManifests, DefaultSetsNameOnlyExistingPermissions) {
  const auto manifests = capability::build_manifests();
  for (const auto& m : manifests) {
    for (const auto& member : m.default_set) {
      // Such a name belongs to another manifest's set, so looking it up among this manifest's own
      // permissions would fail.
      if (member.find(':') != std::string::npos) continue;  // a reference into another manifest
      EXPECT_TRUE(m.permissions.contains(member)) << m.name << " default names " << member;
    }
  }
}

// The 117 command keys the hosted origin is granted, in byte order.
const std::vector<std::string_view> granted_keys{
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|orbel_version",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:clipboard-manager|write_text",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|request_permission",
    "plugin:notification|show",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:process|restart",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|destroy",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|set_badge_count",
    "plugin:window|set_focus",
    "plugin:window|show",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|unminimize",
};

TEST(AclShippedTable, AllowsExactlyTheGrantedKeysInByteOrder) {
  // Checks the list above first, so a line lost or added there is reported as such and not as a
  // difference in the table.
  ASSERT_EQ(granted_keys.size(), 117u);
  std::vector<std::string_view> keys;
  for (const auto& command : shipped_table().allowed) keys.push_back(command.key);
  // Comparing whole lists finds missing, extra, repeated and misplaced keys alike. In byte order
  // the underscore comes before lower-case letters, so set_as_window_menu stands ahead of
  // set_as_windows_menu_for_nsapp.
  EXPECT_EQ(keys, granted_keys);
}

TEST(AclShippedTable, EveryKeyHasLocalThenBothRemoteEntriesForTheMainWindow) {
  const std::vector<std::string_view> main{"main"};
  for (const auto& command : shipped_table().allowed) {
    // Adds the command key to each failure reported in this round; the expectations below do not
    // name it themselves.
    SCOPED_TRACE(std::string(command.key));
    // Must be an ASSERT, because the lines below index entries 0 to 2. It ends the whole test at
    // the first key with another count.
    ASSERT_EQ(command.entries.size(), 3u);
    EXPECT_EQ(command.entries[0].context, context_kind::local);
    EXPECT_EQ(command.entries[1].context, context_kind::remote);
    // The bare origin comes before the one with the path wildcard. The access tests expect
    // resolved entries in this same order.
    EXPECT_EQ(command.entries[1].remote_url, "https://" + host);
    EXPECT_EQ(command.entries[2].context, context_kind::remote);
    EXPECT_EQ(command.entries[2].remote_url, "https://" + host + "/*");
    for (const auto& e : command.entries) {
      // Copied into a vector so that the whole list can be compared at once; a second window label
      // would fail here.
      EXPECT_EQ(std::vector<std::string_view>(e.windows.begin(), e.windows.end()), main);
      // With no webview labels, the window label alone decides whether an entry matches.
      EXPECT_TRUE(e.webviews.empty());
      // No entry refers to a command scope, which agrees with the empty command_scopes list
      // checked in the next test.
      EXPECT_FALSE(e.scope_id.has_value());
    }
  }
}

TEST(AclShippedTable, DeniesNothingAndCarriesOnlyTheOpenerGlobalScope) {
  const auto& table = shipped_table();
  // With no denials in the table, a refusal by the shipped authority means that no allowed entry
  // matched.
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_FALSE(table.has_app_manifest);
  // Stops the test before global_scopes[0] is read when the list is empty.
  ASSERT_EQ(table.global_scopes.size(), 1u);
  EXPECT_EQ(table.global_scopes[0].name, "opener");
  // The table keeps each scope value as JSON text, and parsing is left to the authority made from
  // it.
  const auto& allow = table.global_scopes[0].values.allow;
  const std::vector<std::string_view> urls(allow.begin(), allow.end());
  // These are the four values of the opener manifest's allow-default-urls permission, in the same
  // order. The text is compared exactly, so even added white space would fail.
  EXPECT_EQ(urls, (std::vector<std::string_view>{R"({"url":"mailto:*"})", R"({"url":"tel:*"})", R"({"url":"http://*"})",
                                                 R"({"url":"https://*"})"}));
  EXPECT_TRUE(table.global_scopes[0].values.deny.empty());
}

}  // namespace
}  // namespace korvandel::acl
