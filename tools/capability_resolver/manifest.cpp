/*
 * Builds the permission manifests from the declared command lists and can turn them into JSON.
 * Each command set gets an allow and a deny permission per command, along with a default set that
 * is chosen here by the set's name. The "core" manifest holds no permissions of its own and only
 * refers to the default sets of other manifests. Identifiers come from the same two functions
 * throughout, which keeps default sets and permission keys in step.
 */
#include "tools/capability_resolver/manifest.hpp"

#include <algorithm>
#include <string_view>

#include "commands/table/command_table.hpp"

namespace korvandel::capability {

namespace {

std::string dashed(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Keeps the order of the commands, which is also the order in which a default set is expanded
// later.
std::vector<std::string> allow_all(std::span<const std::string_view> commands) {
  std::vector<std::string> out;
  for (auto command : commands) out.push_back(allow_identifier(command));
  return out;
}

std::vector<std::string> allow_each(std::initializer_list<std::string_view> commands) {
  return allow_all(std::span<const std::string_view>(commands.begin(), commands.size()));
}

// The default permission set of each command set's manifest.
std::vector<std::string> default_set_of(const commands::command_set_list& set) {
  // The choice goes by the set's short name, such as "window", not by its manifest name. The
  // commands listed below are not compared with the set's own list here; a misspelt one shows up
  // as an unknown permission when the default set is expanded.
  const std::string_view name = set.name;
  if (name == "app") {
    return allow_each({"version", "name", "orbel_version", "identifier", "bundle_type", "register_listener",
                       "remove_listener", "supports_multiple_windows"});
  }
  if (name == "event") return allow_each({"listen", "unlisten", "emit", "emit_to"});
  if (name == "image") return allow_each({"new", "from_bytes", "from_path", "rgba", "size"});
  // These sets grant their whole list, so a command added to one of them is allowed by default at
  // once. The sets with a written-out list need an edit here.
  if (name == "menu" || name == "path" || name == "tray" || name == "notification") return allow_all(set.commands);
  if (name == "resources") return allow_each({"close"});
  if (name == "webview") {
    return allow_each({"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  }
  if (name == "window") {
    return allow_each({"get_all_windows",    "scale_factor",
                       "inner_position",     "outer_position",
                       "inner_size",         "outer_size",
                       "is_fullscreen",      "is_minimized",
                       "is_maximized",       "is_focused",
                       "is_decorated",       "is_resizable",
                       "is_maximizable",     "is_minimizable",
                       "is_closable",        "is_visible",
                       "is_enabled",         "title",
                       "current_monitor",    "primary_monitor",
                       "monitor_from_point", "available_monitors",
                       "cursor_position",    "theme",
                       "is_always_on_top",   "activity_name",
                       "scene_identifier",   "internal_toggle_maximize"});
  }
  if (name == "opener") {
    auto members = allow_each({"open_url", "reveal_item_in_dir"});
    // This permission belongs to no command, so it is added by its full identifier; allow_each
    // would prefix "allow-" a second time. The text must match the key used in build_manifests.
    members.push_back("allow-default-urls");
    return members;
  }
  if (name == "process") return allow_each({"exit", "restart"});
  if (name == "updater") return allow_each({"check", "download", "install", "download_and_install"});
  return {};  // clipboard-manager grants nothing by default
}

}  // namespace

// Two commands that differ only in '_' and '-' would get the same identifier, so a set must not
// hold both.
std::string allow_identifier(std::string_view command) { return "allow-" + dashed(command); }
std::string deny_identifier(std::string_view command) { return "deny-" + dashed(command); }

std::vector<manifest> build_manifests() {
  std::vector<manifest> out;

  manifest core{.name = "core", .command_set = {}, .default_set = {}, .permissions = {}};
  for (std::string_view member : {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"}) {
    // Gives for example "core:path:default". The colon marks it as a reference to another
    // manifest, so the part before the last colon must equal that manifest's name.
    core.default_set.push_back("core:" + std::string(member) + ":default");
  }
  out.push_back(std::move(core));

  std::vector<const commands::command_set_list*> sets;
  for (const auto& set : commands::command_set_lists) sets.push_back(&set);
  // Sorts pointers, so the shared table keeps its own order. The output then does not depend on
  // how that table is arranged.
  std::sort(sets.begin(), sets.end(), [](auto* a, auto* b) { return a->manifest < b->manifest; });

  for (const auto* set : sets) {
    manifest m{.name = std::string(set->manifest),
               .command_set = std::string(set->name),
               .default_set = default_set_of(*set),
               .permissions = {}};
    for (auto command : set->commands) {
      const auto allow = allow_identifier(command);
      const auto deny = deny_identifier(command);
      // The key has dashes but the command keeps its underscores: "allow-open-url" allows
      // `open_url`, and "deny-open-url" denies it.
      m.permissions[allow] = {allow, {std::string(command)}, {}, std::nullopt};
      m.permissions[deny] = {deny, {}, {std::string(command)}, std::nullopt};
    }
    if (set->name == "opener") {
      scope_values urls;
      for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) urls.allow.push_back({{"url", url}});
      // With a scope but no commands, this permission applies to the opener set as a whole:
      // resolve puts its URLs into the global scope and not under one command.
      m.permissions["allow-default-urls"] = {"allow-default-urls", {}, {}, std::move(urls)};
    }
    out.push_back(std::move(m));
  }
  return out;
}

// The JSON object sorts its keys, so the order of the vector is not kept, but equal manifests
// always give equal text.
nlohmann::json to_json(const std::vector<manifest>& manifests) {
  auto doc = nlohmann::json::object();
  for (const auto& m : manifests) {
    auto permissions = nlohmann::json::object();
    for (const auto& [id, p] : m.permissions) {
      nlohmann::json entry{{"commands", {{"allow", p.commands_allowed}, {"deny", p.commands_denied}}}};
      // The key is left out when there is no scope, which keeps "no scope" apart from a scope with
      // empty lists.
      if (p.scope) entry["scope"] = {{"allow", p.scope->allow}, {"deny", p.scope->deny}};
      permissions[id] = std::move(entry);
    }
    doc[m.name] = {{"default", m.default_set}, {"permissions", std::move(permissions)}};
  }
  return doc;
}

}  // namespace korvandel::capability
