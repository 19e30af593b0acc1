// The shell as run() assembles it, with what the event tests and the channel benchmark
// need on top:
// - an "e2e" set: `stream` sends `count` messages of `size` bytes (raw, or JSON text of
//   that length) on a channel, `blob` answers the same bytes directly, `print` writes a
//   line to standard output;
// - lines read from standard input ("emit <name> <json payload>") are emitted to every
//   page listener, so that a driving program can start work in the page.
// The capability table grants the hosted origin only the "e2e" set, the event commands and
// the window's `destroy` (the way a page lets go of a window whose close it held back).
#include <array>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "bridge/webview/preparer.hpp"
#include "shell/command_sets.hpp"
#include "shell/shell.hpp"
#include "app/run.hpp"
#include "bridge/acl/authority.hpp"
#include "bridge/args/arguments.hpp"
#include "bridge/channels/channel.hpp"
#include "bridge/channels/data_queue.hpp"
#include "bridge/events/emit.hpp"
#include "bridge/events/registry.hpp"

namespace korvandel::app {
namespace {

using json = nlohmann::json;
namespace args = bridge::args;
using bridge::bridge_launch;
using bridge::host_os_name;
using bridge::make_bridge_preparer;
using shell::builtin_sets;
using shell::channel_set;

struct body_request {
  std::size_t size = 0;
  bool raw = true;
};

result<body_request> read_body_request(const call& c) {
  auto size = args::required<std::uint32_t>(c, "size", args::to_u32);
  if (!size) return forward_error(size);
  auto raw = args::optional<bool>(c, "raw", args::to_bool);
  if (!raw) return forward_error(raw);
  return body_request{*size, raw->value_or(true)};
}

// `size` bytes, or a JSON string whose text is `size` bytes long.
reply make_body(const body_request& r) {
  if (r.raw) return bytes(r.size, 0x5a);
  return json(std::string(r.size >= 2 ? r.size - 2 : 0, 'x'));
}

command_set e2e_set() {
  command_set set;
  set.name = "e2e";
  set.commands = {
      {"stream", execution::asynchronous,
       [](const call& c) -> result<reply> {
         auto request = read_body_request(c);
         if (!request) return forward_error(request);
         auto count = args::required<std::uint32_t>(c, "count", args::to_u32);
         if (!count) return forward_error(count);
         auto channel = bridge::channels::channel_argument(c, "channel", c.app.managed().get<bridge::channels::data_queue>());
         if (!channel) return forward_error(channel);
         const reply body = make_body(*request);
         for (std::uint32_t i = 0; i < *count; ++i) {
           auto sent = std::holds_alternative<bytes>(body) ? channel->send_bytes(std::get<bytes>(body))
                                                           : channel->send(std::get<json>(body));
           if (!sent) return forward_error(sent);
         }
         return reply(json(nullptr));  // the channel's last handle goes here: the end marker follows
       }},
      {"blob", execution::asynchronous,
       [](const call& c) -> result<reply> {
         auto request = read_body_request(c);
         if (!request) return forward_error(request);
         return make_body(*request);
       }},
      {"print", execution::synchronous,
       [](const call& c) -> result<reply> {
         auto line = args::required<std::string>(c, "line", args::to_string);
         if (!line) return forward_error(line);
         std::printf("%s\n", line->c_str());
         std::fflush(stdout);
         return reply(json(nullptr));
       }},
  };
  return set;
}

// The grants: every command of the sets above and the event commands, for the hosted
// origin in the main window.
struct test_table {
  std::string origin, origin_paths;
  std::array<std::string_view, 1> windows{"main"};
  std::array<acl::resolved_entry, 2> entries{};
  std::array<acl::command_entries, 8> allowed{};
  acl::resolved_table table{};

  explicit test_table(const std::string& configured_origin)
      : origin(configured_origin.ends_with('/') ? configured_origin.substr(0, configured_origin.size() - 1)
                                                : configured_origin),
        origin_paths(origin + "/*") {
    entries = {acl::resolved_entry{acl::context_kind::remote, origin, windows, {}, std::nullopt},
               acl::resolved_entry{acl::context_kind::remote, origin_paths, windows, {}, std::nullopt}};
    // Sorted by key, byte order.
    static constexpr std::array<std::string_view, 8> keys{
        "plugin:e2e|blob",     "plugin:e2e|print",    "plugin:e2e|stream",     "plugin:event|emit",
        "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten", "plugin:window|destroy"};
    for (std::size_t i = 0; i < keys.size(); ++i) allowed[i] = {keys[i], entries};
    table.allowed = allowed;
  }
};

result<context> test_context() {
  auto ctx = generate_context();
  if (!ctx) return ctx;
  static const test_table grants(ctx->config.origin);
  auto tables = acl::authority::create(grants.table);
  if (!tables) return fail("the test capability table cannot be loaded: " + tables.error().message);
  ctx->managed.manage(std::make_shared<acl::authority>(std::move(*tables)));
  return ctx;
}

// "emit <name> <payload>" lines from standard input, until it ends.
void emit_from_input(const app_handle& app) {
  auto listeners = app.managed().get<bridge::events::registry>();
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.starts_with("emit ")) continue;
    const auto space = line.find(' ', 5);
    const std::string name = line.substr(5, space == std::string::npos ? std::string::npos : space - 5);
    json payload = space == std::string::npos ? json(nullptr) : json::parse(line.substr(space + 1), nullptr, false);
    if (payload.is_discarded()) continue;
    bridge::events::emit(app, *listeners, name, payload);
  }
}

[[noreturn]] void run_test_shell() {
  builder b;
  auto scripts = bridge::make_launch_scripts(host_os_name());
  if (!scripts) fatal("failed to create the invoke key", scripts.error().message);
  auto launch = std::make_shared<bridge_launch>();
  launch->scripts = std::move(*scripts);
  launch->os_name = std::string(host_os_name());

  b.add_set(e2e_set());
  b.setup = [](app_handle& app) -> result<void> {
    std::thread(emit_from_input, app).detach();
    return {};
  };
  auto listeners = std::make_shared<bridge::events::registry>();
  auto channel_data = std::make_shared<bridge::channels::data_queue>();
  b.managed.manage(listeners);
  b.managed.manage(channel_data);
  b.builtin_sets = builtin_sets(listeners, host_os_name());
  b.channel_set = channel_set(channel_data);
  b.webview_preparers.push_back(make_bridge_preparer(std::move(launch)));
  run_with(std::move(b), platform::make_native_platform(KORVANDEL_TEST_RESOURCES_DIR), test_context);
}

}  // namespace
}  // namespace korvandel::app

int main() { korvandel::app::run_test_shell(); }
