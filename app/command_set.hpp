#pragma once
// A command set: a named table of native commands that pages reach as
// "plugin:<set>|<command>", with an optional setup step, event hook and page scripts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_handle.hpp"
#include "app/run_event.hpp"
#include "support/expected.hpp"

namespace korvandel::acl {
struct resolved_entry;  // one grant of the capability table (bridge/acl/resolved_table.hpp)
}

namespace korvandel::app {

using bytes = std::vector<std::uint8_t>;
// JSON whose text is already written: answered as it stands, not written again.
struct written_json {
  std::string text;
};
// A request body: a JSON value or raw bytes.
using payload = std::variant<nlohmann::json, bytes>;
// A reply: a JSON value, raw bytes, or JSON text already written.
using reply = std::variant<nlohmann::json, bytes, written_json>;

// One invocation of a command, as the dispatcher hands it to the handler.
struct call {
  app_handle app;
  std::string window_label;
  std::string webview_label;
  std::string command;
  payload body;
  std::vector<std::pair<std::string, std::string>> headers;
  // The URL the request came from, and the capability entries that granted it, in table
  // order (the same list as acl::access; nullopt when no entry matched, as for the channel
  // fetch command). A command's scope is built from them (authority::command_scope).
  std::string origin{};
  std::optional<std::vector<const acl::resolved_entry*>> access{};
};

enum class execution { synchronous, asynchronous };  // asynchronous: runs on the worker pool

using command_handler = std::function<result<reply>(const call&)>;

struct command {
  std::string name;  // snake_case
  execution mode = execution::synchronous;
  command_handler handler;
};

// Runs once at initialisation with the set's configuration object (JSON null when absent).
using setup_step = std::function<result<void>(app_handle& app, const nlohmann::json& config)>;
using event_hook = std::function<void(app_handle& app, const run_event& event)>;

struct page_script {
  std::string source;
  bool main_frame_only = true;
};

struct command_set {
  std::string name;
  std::vector<command> commands;
  setup_step setup;     // empty: nothing to set up
  event_hook on_event;  // empty: no hook
  std::vector<page_script> scripts;

  [[nodiscard]] const command* find(std::string_view command_name) const {
    for (const auto& c : commands) {
      if (c.name == command_name) return &c;
    }
    return nullptr;
  }
};

// Checks a set before it may be added: the names "core" and "orbel" belong to the shell.
result<command_set> build_command_set(command_set set);

}  // namespace korvandel::app
