#pragma once
// Permission manifests: one per command set, generated from the set's declared command
// list, plus the "core" manifest that groups the built-in sets' default sets.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvandel::capability {

struct scope_values {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
  friend bool operator==(const scope_values&, const scope_values&) = default;
};

struct permission {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<scope_values> scope;
};

struct manifest {
  std::string name;         // "core:window", "opener"
  std::string command_set;  // "window", "opener"; empty for "core"
  // Members of the "default" permission set: local identifiers ("allow-show") or, when
  // they hold a ':', references into another manifest ("core:path:default").
  std::vector<std::string> default_set;
  std::map<std::string, permission> permissions;
};

// "allow-" / "deny-" + the command with '-' for '_'.
[[nodiscard]] std::string allow_identifier(std::string_view command);
[[nodiscard]] std::string deny_identifier(std::string_view command);

// The fifteen manifests of the shell, "core" first, then in the order of their names.
[[nodiscard]] std::vector<manifest> build_manifests();

// The manifests as one JSON document (name -> {default, permissions}), for inspection.
[[nodiscard]] nlohmann::json to_json(const std::vector<manifest>& manifests);

}  // namespace korvandel::capability
