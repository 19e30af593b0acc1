#pragma once
// The runtime authority: the access tables built once at start-up from the resolved
// capability table, the access check run for every invoke request, and the typed scopes
// that command handlers read.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/acl/origin.hpp"
#include "bridge/acl/resolved_table.hpp"
#include "support/expected.hpp"

namespace korvandel::acl {

// The allowed entries that matched a request, in table order; never empty.
using access = std::vector<const resolved_entry*>;

// A scope converted to a command set's entry type.
template <class T>
struct typed_scope {
  std::vector<T> allow;
  std::vector<T> deny;
};

// Turns one raw scope value into the command set's entry type; its error text is what the
// command fails with. Each entry type has one converter: converted lists are cached per
// scope and type.
template <class T>
using scope_converter = result<T> (*)(const nlohmann::json& value);

// The tables never change after create(), so classify() and resolve() read them without
// a lock; the last few answers of each are kept (under a lock of their own), since a page
// repeats the same origin and a handful of commands. Typed scopes are converted on first
// use and kept for the launch, under one lock that is held only while a scope is looked up
// or converted; converters must not call back into the authority.
class authority {
 public:
  // Builds the tables and compiles every remote URL pattern. `table` must outlive the
  // authority. `own_schemes`: URL schemes that command sets registered as their own.
  [[nodiscard]] static result<authority> create(const resolved_table& table, std::vector<std::string> own_schemes = {});

  authority(authority&&) noexcept;
  authority& operator=(authority&&) noexcept;
  ~authority();

  [[nodiscard]] origin classify(std::string_view origin_url) const;

  // No value means no access: a denial matches the origin, the key has no grant, or no
  // grant matches the origin and the window or webview label.
  [[nodiscard]] std::optional<access> resolve(std::string_view key, std::string_view window_label,
                                              std::string_view webview_label, const origin& from) const;

  // The allow and deny values of every scope id carried by the matching entries, in their
  // order, converted to T. Empty lists without access.
  template <class T>
  [[nodiscard]] result<typed_scope<T>> command_scope(const std::optional<access>& granted,
                                                     scope_converter<T> convert) const {
    typed_scope<T> out;
    if (!granted) return out;
    for (const resolved_entry* entry : *granted) {
      if (!entry->scope_id) continue;
      auto cached = typed(true, *entry->scope_id, {}, std::type_index(typeid(T)), eraser<T>(convert));
      if (!cached) return forward_error(cached);
      append(out, *static_cast<const typed_scope<T>*>(cached->get()));
    }
    return out;
  }

  // The set-wide scope of a command set ("__app-acl__" for application commands),
  // converted to T. Empty lists when the name has no global scope.
  template <class T>
  [[nodiscard]] result<typed_scope<T>> global_scope(std::string_view name, scope_converter<T> convert) const {
    auto cached = typed(false, 0, name, std::type_index(typeid(T)), eraser<T>(convert));
    if (!cached) return forward_error(cached);
    if (!*cached) return typed_scope<T>{};
    return *static_cast<const typed_scope<T>*>(cached->get());
  }

  [[nodiscard]] bool has_app_manifest() const;

 private:
  struct impl;
  explicit authority(std::unique_ptr<impl> tables);

  [[nodiscard]] std::optional<access> resolve_uncached(std::string_view key, std::string_view window_label,
                                                       std::string_view webview_label, const origin& from) const;

  using erased_scope = std::shared_ptr<const void>;
  using erased_converter =
      std::function<result<erased_scope>(const std::vector<nlohmann::json>&, const std::vector<nlohmann::json>&)>;

  template <class T>
  static erased_converter eraser(scope_converter<T> convert) {
    return [convert](const std::vector<nlohmann::json>& allow,
                     const std::vector<nlohmann::json>& deny) -> result<erased_scope> {
      auto scope = std::make_shared<typed_scope<T>>();
      for (const auto& value : allow) {
        auto converted = convert(value);
        if (!converted) return forward_error(converted);
        scope->allow.push_back(std::move(*converted));
      }
      for (const auto& value : deny) {
        auto converted = convert(value);
        if (!converted) return forward_error(converted);
        scope->deny.push_back(std::move(*converted));
      }
      return erased_scope(std::move(scope));
    };
  }

  template <class T>
  static void append(typed_scope<T>& into, const typed_scope<T>& from) {
    into.allow.insert(into.allow.end(), from.allow.begin(), from.allow.end());
    into.deny.insert(into.deny.end(), from.deny.begin(), from.deny.end());
  }

  // The cached conversion of a command scope (by id) or a global scope (by name); a null
  // pointer for a global name without a scope.
  [[nodiscard]] result<erased_scope> typed(bool command, std::uint64_t id, std::string_view name, std::type_index type,
                                           const erased_converter& convert) const;

  std::unique_ptr<impl> impl_;
};

}  // namespace korvandel::acl
