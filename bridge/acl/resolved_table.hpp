#pragma once
// The resolved capability table as the binary carries it: constant data produced by the
// capability resolver when the program is built. The runtime authority reads it once at
// start-up.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvandel::acl {

enum class context_kind { local, remote };

// One grant (or denial) of one command.
struct resolved_entry {
  context_kind context = context_kind::local;
  std::string_view remote_url;                 // the remote URL pattern; empty for a local context
  std::span<const std::string_view> windows;   // label globs for the window label
  std::span<const std::string_view> webviews;  // label globs for the webview label
  std::optional<std::uint64_t> scope_id;       // key into the command scopes
};

// The entries of one command key ("plugin:<set>|<command>", or a bare application command).
struct command_entries {
  std::string_view key;
  std::span<const resolved_entry> entries;
};

// Raw scope values, each one JSON document as text.
struct raw_scope {
  std::span<const std::string_view> allow;
  std::span<const std::string_view> deny;
};

struct command_scope {
  std::uint64_t id = 0;
  raw_scope values;
};

// A set-wide scope: the command set's name, or "__app-acl__" for application commands.
struct global_scope {
  std::string_view name;
  raw_scope values;
};

inline constexpr std::string_view app_acl_scope = "__app-acl__";

struct resolved_table {
  std::span<const command_entries> allowed;  // sorted by key, byte order
  std::span<const command_entries> denied;   // sorted by key, byte order
  std::span<const command_scope> command_scopes;
  std::span<const global_scope> global_scopes;
  bool has_app_manifest = false;  // the application itself declares no access manifest
};

// The table resolved from the shipped capability (generated at build time).
[[nodiscard]] const resolved_table& shipped_table();

}  // namespace korvandel::acl
