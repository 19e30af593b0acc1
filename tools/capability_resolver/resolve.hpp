#pragma once
// Resolving a capability against the permission manifests into the table the shell
// carries: allowed and denied commands with one entry per execution context, command
// scopes and global scopes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/expected.hpp"
#include "tools/capability_resolver/manifest.hpp"

namespace korvandel::capability {

struct capability {
  std::string identifier;
  std::vector<std::string> windows;   // label globs
  std::vector<std::string> webviews;  // label globs
  bool local = false;
  std::vector<std::string> remote_urls;  // URL pattern strings, in order
  std::vector<std::string> permissions;  // "<manifest>:<permission or set>"
};

// Reads {identifier, description?, windows, webviews?, local, remote?: {urls}, permissions}.
[[nodiscard]] result<capability> parse_capability(const nlohmann::json& doc);

struct resolved_entry {
  bool local = true;
  std::string remote_url;  // empty when local
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::optional<std::uint64_t> scope_id;
  friend bool operator==(const resolved_entry&, const resolved_entry&) = default;
};

struct resolved {
  std::map<std::string, std::vector<resolved_entry>> allowed;  // std::string orders by bytes
  std::map<std::string, std::vector<resolved_entry>> denied;
  std::map<std::uint64_t, scope_values> command_scopes;
  std::map<std::string, scope_values> global_scopes;
};

// Expands the capability's permission references (default sets recursively, each
// permission once, first mention first) into the permissions they name, in order.
[[nodiscard]] result<std::vector<std::pair<const manifest*, const permission*>>> expand_permissions(
    const std::vector<manifest>& manifests, const std::vector<std::string>& references);

[[nodiscard]] result<resolved> resolve(const std::vector<manifest>& manifests, const capability& cap);

}  // namespace korvandel::capability
