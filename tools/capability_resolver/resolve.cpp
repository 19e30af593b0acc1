/*
 * Reads a capability from JSON and resolves it against the manifests into tables of allowed and
 * denied commands and their scopes. parse_capability checks the document's shape,
 * expand_permissions follows the references down to single permissions, and resolve combines these
 * with the contexts the capability applies to. The expanded list points into the manifests, so the
 * vector must stay alive and unchanged while that list is in use. Work stops at the first fault,
 * which is returned as an error.
 */
#include "tools/capability_resolver/resolve.hpp"

#include <algorithm>
#include <set>

namespace korvandel::capability {

namespace {

// A missing optional key gives an empty list, but a key that is present must hold an array of
// strings, optional or not.
result<std::vector<std::string>> string_list(const nlohmann::json& doc, const char* key, bool required) {
  if (!doc.contains(key)) {
    if (required) return fail(std::string("capability: missing `") + key + "`");
    return std::vector<std::string>{};
  }
  const auto& value = doc.at(key);
  if (!value.is_array()) return fail(std::string("capability: `") + key + "` must be an array of strings");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return fail(std::string("capability: `") + key + "` must be an array of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// The result points into the vector, or is null when no manifest has the name.
const manifest* find_manifest(const std::vector<manifest>& manifests, std::string_view name) {
  for (const auto& m : manifests) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

// Walks references depth first and collects each permission once, in the order first reached. It
// holds a reference to the manifests and gives out pointers into them.
class expander {
 public:
  explicit expander(const std::vector<manifest>& manifests) : manifests_(manifests) {}

  result<void> add(const std::string& reference, int depth) {
    // Default references are not recorded in `seen_`, so sets that refer to each other in a circle
    // would recurse without end but for this limit.
    if (depth > 16) return fail("capability: default sets nest too deeply at `" + reference + "`");
    // Manifest names may hold a colon themselves, so the last one separates:
    // "core:event:allow-listen" splits into "core:event" and "allow-listen".
    const auto colon = reference.rfind(':');
    if (colon == std::string::npos) return fail("capability: permission `" + reference + "` names no manifest");
    const std::string manifest_name = reference.substr(0, colon);
    const std::string local = reference.substr(colon + 1);
    const manifest* m = find_manifest(manifests_, manifest_name);
    if (m == nullptr) return fail("capability: unknown manifest `" + manifest_name + "` in `" + reference + "`");
    if (local == "default") {
      for (const auto& member : m->default_set) {
        // A member without a colon belongs to this manifest: "allow-listen" in "core:event"
        // becomes "core:event:allow-listen". One with a colon is already complete.
        const auto qualified = member.find(':') == std::string::npos ? m->name + ":" + member : member;
        if (auto r = add(qualified, depth + 1); !r) return r;
      }
      return {};
    }
    const auto it = m->permissions.find(local);
    if (it == m->permissions.end()) return fail("capability: unknown permission `" + reference + "`");
    // A permission reached twice, say through "core:default" and "core:event:default", is kept at
    // its first place only.
    if (seen_.insert(reference).second) out_.emplace_back(m, &it->second);
    return {};
  }

  // Moves the list out while `seen_` stays filled, so this is meant as the last call on an
  // expander.
  std::vector<std::pair<const manifest*, const permission*>> take() { return std::move(out_); }

 private:
  const std::vector<manifest>& manifests_;
  std::set<std::string> seen_;
  std::vector<std::pair<const manifest*, const permission*>> out_;
};

// Skips entries already listed, so two permissions that name the same command do not repeat a
// context.
void add_entries(std::vector<resolved_entry>& list, const std::vector<resolved_entry>& entries) {
  for (const auto& e : entries) {
    if (std::find(list.begin(), list.end(), e) == list.end()) list.push_back(e);
  }
}

// Scopes add up: values are appended in order, and duplicates stay.
void append_scope(scope_values& into, const scope_values& from) {
  into.allow.insert(into.allow.end(), from.allow.begin(), from.allow.end());
  into.deny.insert(into.deny.end(), from.deny.begin(), from.deny.end());
}

}  // namespace

// Keys that are not looked up here are ignored without an error.
result<capability> parse_capability(const nlohmann::json& doc) {
  if (!doc.is_object()) return fail("capability: the document must be an object");
  capability cap;
  if (!doc.contains("identifier") || !doc.at("identifier").is_string()) {
    return fail("capability: missing `identifier`");
  }
  cap.identifier = doc.at("identifier").get<std::string>();

  auto windows = string_list(doc, "windows", false);
  if (!windows) return unexpected(windows.error());
  cap.windows = std::move(*windows);
  auto webviews = string_list(doc, "webviews", false);
  if (!webviews) return unexpected(webviews.error());
  cap.webviews = std::move(*webviews);
  // Empty arrays count like missing keys, so at least one of the two lists must hold a name.
  if (cap.windows.empty() && cap.webviews.empty()) return fail("capability: names no window and no webview");

  if (doc.contains("local")) {
    if (!doc.at("local").is_boolean()) return fail("capability: `local` must be a boolean");
    cap.local = doc.at("local").get<bool>();
  }
  if (doc.contains("remote")) {
    const auto& remote = doc.at("remote");
    if (!remote.is_object()) return fail("capability: `remote` must be an object");
    // Once `remote` is present its `urls` are required. An empty array passes here but adds no
    // context later.
    auto urls = string_list(remote, "urls", true);
    if (!urls) return unexpected(urls.error());
    cap.remote_urls = std::move(*urls);
  }
  auto permissions = string_list(doc, "permissions", true);
  if (!permissions) return unexpected(permissions.error());
  cap.permissions = std::move(*permissions);
  return cap;
}

result<std::vector<std::pair<const manifest*, const permission*>>> expand_permissions(
    const std::vector<manifest>& manifests, const std::vector<std::string>& references) {
  expander ex(manifests);
  for (const auto& reference : references) {
    if (auto r = ex.add(reference, 0); !r) return unexpected(r.error());
  }
  return ex.take();
}

result<resolved> resolve(const std::vector<manifest>& manifests, const capability& cap) {
  auto expanded = expand_permissions(manifests, cap.permissions);
  if (!expanded) return unexpected(expanded.error());

  // One entry per execution context: local first, then each remote URL in order.
  std::vector<resolved_entry> contexts;
  if (cap.local) contexts.push_back({true, {}, cap.windows, cap.webviews, std::nullopt});
  for (const auto& url : cap.remote_urls) contexts.push_back({false, url, cap.windows, cap.webviews, std::nullopt});
  // Reached when `local` is false and there are no remote URLs. Without a context the tables would
  // hold commands with no entries.
  if (contexts.empty()) return fail("capability: neither local nor remote");

  resolved out;
  // Ids count up in the order of the expanded permissions, so the same input gives the same ids.
  std::uint64_t next_scope_id = 1;
  for (const auto& [m, p] : *expanded) {
    const bool has_commands = !p->commands_allowed.empty() || !p->commands_denied.empty();
    // A scope without commands belongs to the whole command set. "allow-default-urls" takes this
    // way into `global_scopes["opener"]`, and the command loops below then have nothing to do for
    // it.
    if (p->scope && !has_commands) {
      // "core" has an empty command set, so a scope there would have no key to be stored under.
      if (m->command_set.empty()) return fail("capability: `" + p->identifier + "` has no command set for its scope");
      append_scope(out.global_scopes[m->command_set], *p->scope);
    }
    // Works on a copy, so the scope id set for this permission does not carry over to the next
    // one.
    auto entries = contexts;
    if (p->scope && has_commands) {
      const auto id = next_scope_id++;
      out.command_scopes[id] = *p->scope;
      for (auto& e : entries) e.scope_id = id;
    }
    // The key uses the command set and not the manifest name: `title` of "core:window" becomes
    // "plugin:window|title".
    const auto key_of = [&set = m->command_set](const std::string& command) { return "plugin:" + set + "|" + command; };
    // Several permissions may add to one command. Allowed and denied entries go into separate
    // tables, and a denial removes nothing from the allowed one here.
    for (const auto& command : p->commands_allowed) add_entries(out.allowed[key_of(command)], entries);
    for (const auto& command : p->commands_denied) add_entries(out.denied[key_of(command)], entries);
  }
  return out;
}

}  // namespace korvandel::capability
