#pragma once
// The opener's scope: which URLs (and, for open_path, which paths) pages may hand to other
// applications, and with which application.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/acl/authority.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::opener {

// Which `with` values an entry accepts.
struct application_condition {
  enum class kind {
    default_only,  // the request names no application
    any,           // any `with`, or none
    none,          // never
    named,         // `with` equals `name` exactly
  };
  kind type = kind::default_only;
  std::string name;
};

// One scope value: a URL pattern or a path pattern (shell-style globs matched against the
// whole string, case-sensitively, "*" crossing "/"), with its application condition.
struct scope_entry {
  enum class target { url, path };
  target applies_to = target::url;
  std::string pattern;
  application_condition application;
};

using scope = acl::typed_scope<scope_entry>;

// Converts one raw scope value: {"url": pattern} or {"path": pattern}, with an optional
// "app": true (any application), false (none) or a name.
[[nodiscard]] result<scope_entry> to_scope_entry(const nlohmann::json& value);

[[nodiscard]] bool condition_holds(const application_condition& condition, const std::optional<std::string>& with);

// Deny first: any matching deny entry refuses; otherwise one matching allow entry is needed.
// The URL is compared exactly as given.
[[nodiscard]] bool url_allowed(const scope& s, std::string_view url, const std::optional<std::string>& with);
[[nodiscard]] bool path_allowed(const scope& s, std::string_view path, const std::optional<std::string>& with);

// The refusal texts.
[[nodiscard]] std::string url_refusal(std::string_view url, const std::optional<std::string>& with);
[[nodiscard]] std::string path_refusal(std::string_view path, const std::optional<std::string>& with);

}  // namespace korvandel::commands::opener
