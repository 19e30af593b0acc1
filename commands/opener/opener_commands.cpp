#include "commands/opener/opener_commands.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/app_handle.hpp"
#include "app/managed_state.hpp"
#include "bridge/acl/authority.hpp"
#include "bridge/args/arguments.hpp"
#include "commands/opener/command_list.hpp"
#include "commands/opener/link_click_hook.hpp"
#include "support/os_error.hpp"
#include "commands/opener/scope.hpp"

namespace korvandel::commands::opener {
namespace {

using json = nlohmann::json;
using app::call;
using app::reply;
namespace args = bridge::args;

constexpr std::string_view not_supported = "API not supported on the current platform";

// The scope for a request: the entries of the grants that let it in, then the set-wide ones.
result<scope> request_scope(const call& c) {
  const auto authority = c.app.managed().get<acl::authority>();
  if (!authority) return scope{};
  auto granted = authority->command_scope<scope_entry>(c.access, to_scope_entry);
  if (!granted) return forward_error(granted);
  auto global = authority->global_scope<scope_entry>(name, to_scope_entry);
  if (!global) return forward_error(global);
  scope out = std::move(*granted);
  out.allow.insert(out.allow.end(), global->allow.begin(), global->allow.end());
  out.deny.insert(out.deny.end(), global->deny.begin(), global->deny.end());
  return out;
}

// Hands `target` to the default application, or to the one named by `with`.
result<void> launch(const call& c, const options& settings, const std::optional<std::string>& with,
                    const std::string& target) {
  if (!with || *with == in_app_browser) return c.app.platform().open_with_default_application(target);
  if (!settings.launch_with) return fail(std::string(not_supported));
  return settings.launch_with(c.app.platform(), *with, target);
}

result<reply> open_url(const call& c, const options& settings) {
  auto url = args::required<std::string>(c, "url", args::to_string);
  if (!url) return forward_error(url);
  auto with = args::optional<std::string>(c, "with", args::to_string);
  if (!with) return forward_error(with);

  auto granted = request_scope(c);
  if (!granted) return forward_error(granted);
  if (!url_allowed(*granted, *url, *with)) return fail(url_refusal(*url, *with));

  // The URL goes on exactly as sent. The shipped patterns all begin with a scheme, and
  // whatever the scope, the launcher refuses an argument that could read as an option.
  auto launched = launch(c, settings, *with, *url);
  if (!launched) return forward_error(launched);
  return reply(json(nullptr));
}

result<reply> open_path(const call& c, const options& settings) {
  auto path = args::required<std::string>(c, "path", args::to_string);
  if (!path) return forward_error(path);
  auto with = args::optional<std::string>(c, "with", args::to_string);
  if (!with) return forward_error(with);

  auto granted = request_scope(c);
  if (!granted) return forward_error(granted);
  if (!path_allowed(*granted, *path, *with)) return fail(path_refusal(*path, *with));

  // A relative path that begins with "-" names the same file as "./" + path, which no
  // launcher can take for an option.
  std::string target = *path;
  if (!target.empty() && target.front() == '-') target = "./" + target;
  auto launched = launch(c, settings, *with, target);
  if (!launched) return forward_error(launched);
  return reply(json(nullptr));
}

result<reply> reveal_item_in_dir(const call& c) {
  auto paths = args::required<std::vector<std::string>>(c, "paths", args::to_strings);
  if (!paths) return forward_error(paths);

  // Every path must exist: the first that cannot be made canonical answers, and nothing
  // is revealed.
  std::vector<std::string> canonical;
  canonical.reserve(paths->size());
  for (const auto& path : *paths) {
    std::error_code code;
    auto resolved = std::filesystem::canonical(std::filesystem::path(path), code);
    if (code) return fail(os_error_text(code), code);
    canonical.push_back(resolved.string());
  }
  auto revealed = c.app.platform().reveal_in_file_manager(canonical);
  if (!revealed) return forward_error(revealed);
  return reply(json(nullptr));
}

}  // namespace

app::command_set command_set(options settings) {
  using app::execution;
  app::command_set set;
  set.name = std::string(name);
  set.commands = {
      {"open_url", execution::asynchronous, [settings](const call& c) { return open_url(c, settings); }},
      {"reveal_item_in_dir", execution::asynchronous, [](const call& c) { return reveal_item_in_dir(c); }},
      {"open_path", execution::asynchronous, [settings](const call& c) { return open_path(c, settings); }},
  };
  if (settings.link_click_hook) set.scripts = {{std::string(link_click_hook_js), true}};
  return set;
}

}  // namespace korvandel::commands::opener
