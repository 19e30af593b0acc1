/*
 * Converts raw scope values into typed entries and decides whether a URL or path, together with an
 * optional application name, may be opened. The URL and path checks share one matcher and differ
 * only in which kind of entry they consider. A refusal text is built separately, by the caller,
 * after a check has answered false. Nothing is stored between calls.
 */
#include "commands/opener/scope.hpp"

#include "support/glob.hpp"

namespace korvandel::commands::opener {
namespace {

using json = nlohmann::json;

// An explicit null means the same as leaving `app` out: the entry holds only when the request
// names no application.
result<application_condition> to_condition(const json& value) {
  application_condition out;
  if (value.is_null()) return out;
  if (value.is_boolean()) {
    out.type = value.get<bool>() ? application_condition::kind::any : application_condition::kind::none;
    return out;
  }
  if (value.is_string()) {
    out.type = application_condition::kind::named;
    out.name = value.get<std::string>();
    return out;
  }
  return fail("invalid opener scope entry: `app` must be true, false or an application name");
}

// An empty scope refuses everything. The application condition counts for deny entries as well, so
// a deny entry without `app` refuses only requests that name no application.
bool allowed(const scope& s, scope_entry::target kind, std::string_view text, const std::optional<std::string>& with) {
  const auto matches = [&](const scope_entry& entry) {
    return entry.applies_to == kind && glob::matches(entry.pattern, text) && condition_holds(entry.application, with);
  };
  for (const auto& entry : s.deny) {
    if (matches(entry)) return false;
  }
  for (const auto& entry : s.allow) {
    if (matches(entry)) return true;
  }
  return false;
}

// Gives, for example, "Not allowed to open path /tmp/a with editor"; without an application the
// text ends after the path.
std::string refusal(std::string text, const std::optional<std::string>& with) {
  if (with) text += " with " + *with;
  return text;
}

}  // namespace

result<scope_entry> to_scope_entry(const json& value) {
  if (!value.is_object()) return fail("invalid opener scope entry: expected an object with `url` or `path`");
  scope_entry entry;
  const auto url = value.find("url");
  const auto path = value.find("path");
  // The two comparisons are equal when both keys are missing or both are present, so one test
  // refuses both cases and exactly one iterator is valid below.
  if ((url == value.end()) == (path == value.end())) {
    return fail("invalid opener scope entry: expected exactly one of `url` and `path`");
  }
  const auto& pattern = url != value.end() ? *url : *path;
  if (!pattern.is_string()) return fail("invalid opener scope entry: the pattern must be a string");
  entry.applies_to = url != value.end() ? scope_entry::target::url : scope_entry::target::path;
  entry.pattern = pattern.get<std::string>();
  if (const auto app = value.find("app"); app != value.end()) {
    auto condition = to_condition(*app);
    if (!condition) return forward_error(condition);
    entry.application = std::move(*condition);
  }
  return entry;
}

// `with` is compared as sent: any value at all, even an empty string, makes `default_only` fail.
bool condition_holds(const application_condition& condition, const std::optional<std::string>& with) {
  switch (condition.type) {
    case application_condition::kind::default_only:
      return !with.has_value();
    case application_condition::kind::any:
      return true;
    case application_condition::kind::none:
      return false;
    case application_condition::kind::named:
      return with && *with == condition.name;
  }
  // Reached only if `type` holds a value outside the enum; the answer is then a refusal.
  return false;
}

bool url_allowed(const scope& s, std::string_view url, const std::optional<std::string>& with) {
  return allowed(s, scope_entry::target::url, url, with);
}

bool path_allowed(const scope& s, std::string_view path, const std::optional<std::string>& with) {
  return allowed(s, scope_entry::target::path, path, with);
}

std::string url_refusal(std::string_view url, const std::optional<std::string>& with) {
  return refusal("Not allowed to open url " + std::string(url), with);
}

std::string path_refusal(std::string_view path, const std::optional<std::string>& with) {
  return refusal("Not allowed to open path " + std::string(path), with);
}

}  // namespace korvandel::commands::opener
