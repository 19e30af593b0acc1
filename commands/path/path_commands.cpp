/*
 * Adapts path functions to command calls: each handler reads its named arguments, passes them to
 * the path arithmetic or to `directory_path`, and wraps the string, boolean or error as the reply.
 * A missing or malformed required argument ends a handler before any path work. Only
 * `resolve_directory` carries state, the shared directory sources held by its closure, while
 * `resolve` reads the working directory anew on each call.
 */
#include "commands/path/path_commands.hpp"

#include <filesystem>
#include <memory>

#include "app/config.hpp"
#include "bridge/args/arguments.hpp"
#include "commands/path/command_list.hpp"
#include "commands/path/path_ops.hpp"

namespace korvandel::commands::path {
namespace {

using json = nlohmann::json;
namespace args = bridge::args;

// Built from the two range constants, so the error text follows them: "1, 2, 3" and so on up to
// "23".
std::string one_to_twenty_three() {
  std::string out;
  for (int n = first_base_directory; n <= last_base_directory; ++n) {
    if (!out.empty()) out += ", ";
    out += std::to_string(n);
  }
  return out;
}

// Takes whole numbers only: 3 becomes `config`, while 3.0 and "3" fail as a wrong type, and 0, 24
// and -1 fail with the list of accepted values.
result<base_directory> to_base_directory(const json& value) {
  if (!value.is_number_integer()) return fail(args::invalid_type(value, "u16"));
  // Compared at full width in the signedness the JSON value is stored with, before the narrowing
  // to int below. Narrowing first could let 4294967297 through as 1.
  const bool in_range =
      value.is_number_unsigned()
          ? value.get<std::uint64_t>() >= first_base_directory && value.get<std::uint64_t>() <= last_base_directory
          : value.get<std::int64_t>() >= first_base_directory && value.get<std::int64_t>() <= last_base_directory;
  if (!in_range) return fail("invalid value: " + value.dump() + ", expected one of: " + one_to_twenty_three());
  return static_cast<base_directory>(value.get<int>());
}

korvandel::app::reply text(std::string s) { return korvandel::app::reply(json(std::move(s))); }

// For operations that can fail; those that cannot use `text` directly.
result<korvandel::app::reply> answer(result<std::string> r) {
  if (!r) return forward_error(r);
  return text(std::move(*r));
}

result<std::string> one_path(const korvandel::app::call& call) {
  return args::required<std::string>(call, "path", args::to_string);
}

// The closure owns a share of the sources, so they stay alive for as long as the handler does.
korvandel::app::command_handler resolve_directory(std::shared_ptr<const directory_sources> sources) {
  return [sources](const korvandel::app::call& call) -> result<korvandel::app::reply> {
    auto which = args::required<base_directory>(call, "directory", to_base_directory);
    if (!which) return forward_error(which);
    auto sub = args::optional<std::string>(call, "path", args::to_string);
    if (!sub) return forward_error(sub);
    auto base = directory_path(*which, call.app.config().identifier, *sources);
    if (!base) return forward_error(base);
    // With no `path` argument the base still goes through `append_to_base`, which adds nothing for
    // an empty path but does check the UTF-8.
    if (!*sub) return answer(append_to_base(*base, "", false));
    return answer(append_to_base(*base, **sub, *which == base_directory::resource));
  };
}

result<korvandel::app::reply> resolve_paths(const korvandel::app::call& call) {
  auto paths = args::required<std::vector<std::string>>(call, "paths", args::to_strings);
  if (!paths) return forward_error(paths);
  // The error_code overload turns an unreadable working directory, such as a deleted one, into an
  // error reply instead of an exception.
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (ec) return fail("failed to read current dir: " + ec.message(), ec);
  return answer(resolve(cwd.string(), *paths));
}

result<korvandel::app::reply> normalize_path(const korvandel::app::call& call) {
  auto p = one_path(call);
  if (!p) return forward_error(p);
  return text(normalize(*p));
}

result<korvandel::app::reply> join_paths(const korvandel::app::call& call) {
  auto paths = args::required<std::vector<std::string>>(call, "paths", args::to_strings);
  if (!paths) return forward_error(paths);
  return text(join(*paths));
}

result<korvandel::app::reply> dirname_of(const korvandel::app::call& call) {
  auto p = one_path(call);
  if (!p) return forward_error(p);
  return answer(dirname(*p));
}

result<korvandel::app::reply> extname_of(const korvandel::app::call& call) {
  auto p = one_path(call);
  if (!p) return forward_error(p);
  return answer(extname(*p));
}

result<korvandel::app::reply> basename_of(const korvandel::app::call& call) {
  auto p = one_path(call);
  if (!p) return forward_error(p);
  auto ext = args::optional<std::string>(call, "ext", args::to_string);
  if (!ext) return forward_error(ext);
  // A null pointer means no suffix is to be removed. Otherwise it points into the local `ext`,
  // which outlives the call.
  return answer(basename(*p, *ext ? &**ext : nullptr));
}

result<korvandel::app::reply> is_absolute_path(const korvandel::app::call& call) {
  auto p = one_path(call);
  if (!p) return forward_error(p);
  return korvandel::app::reply(json(is_absolute(*p)));
}

}  // namespace

korvandel::app::command_set command_set() { return command_set(process_sources()); }

korvandel::app::command_set command_set(directory_sources sources) {
  auto shared = std::make_shared<const directory_sources>(std::move(sources));
  korvandel::app::command_set set;
  set.name = std::string(name);
  const auto sync = korvandel::app::execution::synchronous;
  // These names must match the declared command list, since pages address the handlers by them.
  set.commands = {
      {"resolve_directory", sync, resolve_directory(shared)},
      {"resolve", sync, resolve_paths},
      {"normalize", sync, normalize_path},
      {"join", sync, join_paths},
      {"dirname", sync, dirname_of},
      {"extname", sync, extname_of},
      {"basename", sync, basename_of},
      {"is_absolute", sync, is_absolute_path},
  };
  return set;
}

}  // namespace korvandel::commands::path
