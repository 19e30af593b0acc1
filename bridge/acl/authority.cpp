/*
 * Decides whether a command may be called from a given origin, window and webview, and hands out
 * the scope values that go with it. Creation turns the resolved table into lookup maps, compiles
 * its remote URL patterns and parses its scopes as JSON, failing on the first invalid one. A
 * call's origin is classified first, then resolved to the entries that allow it, with recent
 * answers of both steps remembered. Scopes are converted to a caller's type on demand and cached
 * under a lock. The maps point into the caller's table, so that table must outlive the authority.
 */
#include "bridge/acl/authority.hpp"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "bridge/acl/remote_pattern.hpp"
#include "support/glob.hpp"
#include "support/recent_results.hpp"

namespace korvandel::acl {

namespace {

// Owns nothing: `data` points into the caller's table and `pattern` into impl::patterns.
struct entry {
  const resolved_entry* data = nullptr;
  const remote_pattern* pattern = nullptr;  // for remote contexts
};

using entry_map = std::map<std::string_view, std::vector<entry>, std::less<>>;

struct parsed_scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

result<std::vector<nlohmann::json>> parse_values(std::span<const std::string_view> texts) {
  std::vector<nlohmann::json> out;
  for (auto text : texts) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which is turned
    // into an error result here.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return fail("invalid scope value: " + std::string(text));
    out.push_back(std::move(value));
  }
  return out;
}

result<parsed_scope> parse_scope(const raw_scope& raw) {
  auto allow = parse_values(raw.allow);
  if (!allow) return unexpected(allow.error());
  auto deny = parse_values(raw.deny);
  if (!deny) return unexpected(deny.error());
  return parsed_scope{std::move(*allow), std::move(*deny)};
}

// An empty pattern list matches no label.
bool any_glob_matches(std::span<const std::string_view> patterns, std::string_view label) {
  for (auto pattern : patterns) {
    if (glob::matches(pattern, label)) return true;
  }
  return false;
}

// Local entries match only local origins, and remote entries never do. An origin that is neither
// local nor has a URL matches nothing.
bool context_matches(const entry& e, const origin& from) {
  if (e.data->context == context_kind::local) return from.local;
  if (from.local || !from.url || e.pattern == nullptr) return false;
  return e.pattern->test(*from.url);
}

}  // namespace

struct authority::impl {
  const resolved_table* table = nullptr;
  origin_classifier classifier;
  std::deque<remote_pattern> patterns;  // stable addresses
  entry_map allowed;
  entry_map denied;
  std::map<std::uint64_t, parsed_scope> command_scopes;
  std::map<std::string, parsed_scope, std::less<>> global_scopes;

  // The last origins classified and access checks resolved: the tables never change, so a
  // repeated call gets the same answer without parsing its origin or matching its patterns
  // again.
  mutable recent_results<origin> classified;
  // Refusals are remembered too, as an empty optional.
  mutable recent_results<std::optional<access>, 16> resolved;

  // Typed scope caches, filled on first use; guarded by `lock`.
  mutable std::mutex lock;
  // The type is part of the key because one raw scope can be converted to several types.
  mutable std::map<std::pair<std::uint64_t, std::type_index>, erased_scope> command_cache;
  mutable std::map<std::pair<std::string, std::type_index>, erased_scope, std::less<>> global_cache;

  // `compiled` is shared by the calls for the allowed and denied tables, so a URL that appears
  // many times is compiled once. A key listed twice gets its entries appended to the same list.
  result<void> add(entry_map& into, std::span<const command_entries> from,
                   std::map<std::string_view, const remote_pattern*>& compiled) {
    for (const auto& command : from) {
      auto& list = into[command.key];
      for (const auto& data : command.entries) {
        entry e{&data, nullptr};
        if (data.context == context_kind::remote) {
          auto it = compiled.find(data.remote_url);
          if (it == compiled.end()) {
            auto pattern = remote_pattern::compile(data.remote_url);
            if (!pattern) return unexpected(pattern.error());
            // The entries keep pointers to these patterns. push_back on a deque leaves existing
            // elements where they are; a vector would move them as it grows.
            patterns.push_back(std::move(*pattern));
            it = compiled.emplace(data.remote_url, &patterns.back()).first;
          }
          e.pattern = it->second;
        }
        list.push_back(e);
      }
    }
    return {};
  }
};

result<authority> authority::create(const resolved_table& table, std::vector<std::string> own_schemes) {
  auto tables = std::make_unique<impl>();
  tables->table = &table;
  tables->classifier = origin_classifier(std::move(own_schemes));

  std::map<std::string_view, const remote_pattern*> compiled;
  if (auto r = tables->add(tables->allowed, table.allowed, compiled); !r) return unexpected(r.error());
  if (auto r = tables->add(tables->denied, table.denied, compiled); !r) return unexpected(r.error());

  for (const auto& scope : table.command_scopes) {
    auto parsed = parse_scope(scope.values);
    if (!parsed) return unexpected(parsed.error());
    // If an id occurs twice, the later scope replaces the earlier one.
    tables->command_scopes[scope.id] = std::move(*parsed);
  }
  for (const auto& scope : table.global_scopes) {
    auto parsed = parse_scope(scope.values);
    if (!parsed) return unexpected(parsed.error());
    tables->global_scopes[std::string(scope.name)] = std::move(*parsed);
  }
  return authority(std::move(tables));
}

authority::authority(std::unique_ptr<impl> tables) : impl_(std::move(tables)) {}
// Defaulted here, where impl is complete, because unique_ptr needs the full type to destroy it.
authority::authority(authority&&) noexcept = default;
authority& authority::operator=(authority&&) noexcept = default;
authority::~authority() = default;

origin authority::classify(std::string_view origin_url) const {
  return impl_->classified.get(origin_url, [this](std::string_view text) { return impl_->classifier.classify(text); });
}

std::optional<access> authority::resolve(std::string_view key, std::string_view window_label,
                                         std::string_view webview_label, const origin& from) const {
  // Each part with its length before it, so that no two requests share a memo key. A URL's
  // serialisation is never "local" nor empty.
  std::string memo_key;
  const std::string_view from_text = from.local ? "local" : from.url ? std::string_view(from.url->href()) : "";
  for (const std::string_view part : {key, window_label, webview_label, from_text}) {
    // Key "ab" with window "c" starts "2:ab1:c", key "a" with window "bc" starts "1:a2:bc";
    // without the lengths both would read "abc".
    memo_key.append(std::to_string(part.size())).append(":").append(part);
  }
  return impl_->resolved.get(
      memo_key, [&](std::string_view) { return resolve_uncached(key, window_label, webview_label, from); });
}

std::optional<access> authority::resolve_uncached(std::string_view key, std::string_view window_label,
                                                  std::string_view webview_label, const origin& from) const {
  // Denials come first and look only at the origin, not at the labels: one match refuses the call
  // whatever the allowed entries say.
  if (auto denied = impl_->denied.find(key); denied != impl_->denied.end()) {
    for (const auto& e : denied->second) {
      if (context_matches(e, from)) return std::nullopt;
    }
  }
  const auto allowed = impl_->allowed.find(key);
  if (allowed == impl_->allowed.end()) return std::nullopt;

  access kept;
  for (const auto& e : allowed->second) {
    // The label globs are cheap; test them before the URL Pattern.
    if (!any_glob_matches(e.data->windows, window_label) && !any_glob_matches(e.data->webviews, webview_label)) {
      continue;
    }
    if (context_matches(e, from)) kept.push_back(e.data);
  }
  // A returned access therefore holds at least one entry.
  if (kept.empty()) return std::nullopt;
  return kept;
}

bool authority::has_app_manifest() const { return impl_->table->has_app_manifest; }

result<authority::erased_scope> authority::typed(bool command, std::uint64_t id, std::string_view name,
                                                 std::type_index type, const erased_converter& convert) const {
  // The lock is held while `convert` runs, so a converter must not call back into this method on
  // the same authority: std::mutex is not recursive.
  std::lock_guard guard(impl_->lock);
  if (command) {
    const std::pair key{id, type};
    if (auto hit = impl_->command_cache.find(key); hit != impl_->command_cache.end()) return hit->second;
    const auto raw = impl_->command_scopes.find(id);
    if (raw == impl_->command_scopes.end()) return fail("missing command scope for key " + std::to_string(id));
    auto converted = convert(raw->second.allow, raw->second.deny);
    // A failed conversion is not cached, so the next call tries again.
    if (!converted) return converted;
    impl_->command_cache.emplace(key, *converted);
    return converted;
  }
  const auto raw = impl_->global_scopes.find(name);
  // Unlike a command scope, a global scope may be absent: the caller gets an empty erased_scope
  // and `convert` is not called.
  if (raw == impl_->global_scopes.end()) return erased_scope{};
  std::pair key{std::string(name), type};
  if (auto hit = impl_->global_cache.find(key); hit != impl_->global_cache.end()) return hit->second;
  auto converted = convert(raw->second.allow, raw->second.deny);
  if (!converted) return converted;
  impl_->global_cache.emplace(std::move(key), *converted);
  return converted;
}

}  // namespace korvandel::acl
