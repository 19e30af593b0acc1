#include "bridge/dispatch/dispatcher.hpp"

#include <iostream>
#include <optional>

#include "app/command_store.hpp"
#include "app/runtime.hpp"

namespace korvandel::bridge {
namespace {

struct command_name {
  bool plugin = false;
  std::string set;
  std::string command;
};

// "plugin:" + set + "|" + command; a third "|" piece and beyond are ignored.
command_name split(std::string_view full) {
  constexpr std::string_view prefix = "plugin:";
  if (full.substr(0, prefix.size()) != prefix) return {};
  full.remove_prefix(prefix.size());
  const auto bar = full.find('|');
  if (bar == std::string_view::npos) return {true, std::string(full), ""};
  std::string_view rest = full.substr(bar + 1);
  return {true, std::string(full.substr(0, bar)), std::string(rest.substr(0, rest.find('|')))};
}

answer to_answer(result<app::reply> outcome) {
  if (!outcome) return answer::failure(std::move(outcome).error().message);
  return answer::success(std::move(*outcome));
}

}  // namespace

bool same_key(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

dispatcher::dispatcher(app::app_handle app, std::string invoke_key, std::shared_ptr<const acl::authority> authority,
                       std::function<void(const std::string&)> log)
    : app_(std::move(app)), invoke_key_(std::move(invoke_key)), authority_(std::move(authority)), log_(std::move(log)) {
  if (!log_) log_ = [](const std::string& line) { std::cerr << line << std::flush; };
}

void dispatcher::dispatch(invoke_request request, const std::string& webview_label, const std::string& window_label,
                          responder respond) const {
  // The key is the secret that keeps other frames and processes away from native code:
  // a mismatch is dropped without an answer, and the expected key is written nowhere.
  if (!same_key(request.invoke_key, invoke_key_)) {
    log_("a request with a wrong invoke key was dropped: " + request.command + "\n");
    return;
  }

  if (request.refusal) {
    respond(answer::failure(std::move(*request.refusal)));
    return;
  }

  const command_name name = split(request.command);
  if (!authority_) {
    // Without the capability table nothing is granted.
    respond(answer::failure("Command " + request.command + " not allowed by ACL"));
    return;
  }
  std::string origin = request.origin.href();
  const acl::origin from = authority_->classify(origin);
  auto granted = authority_->resolve(request.command, window_label, webview_label, from);

  const bool exempt = request.command == fetch_channel_data_command;
  const bool access_required = name.plugin || !from.local || authority_->has_app_manifest();
  if (access_required && !exempt && !granted) {
    respond(answer::failure("Command " + request.command + " not allowed by ACL"));
    return;
  }
  if (!name.plugin) {
    // The application registers no commands of its own.
    respond(answer::failure("Command " + request.command + " not found"));
    return;
  }

  app::call call{app_,
                 window_label,
                 webview_label,
                 name.command,
                 std::move(request.body),
                 request.headers.release(),
                 std::move(origin),
                 std::move(granted)};
  auto& store = app_.commands();
  const auto found = store.with_set(name.set, [&](const app::command_set& set) {
    const app::command* command = set.find(name.command);
    if (!command) {
      respond(answer::failure("Command " + name.command + " not found"));
    } else if (command->mode == app::execution::synchronous) {
      respond(to_answer(command->handler(call)));
    } else {
      // The call (which holds the application) is dropped before answering: whoever waits
      // for the answer may then let the application go without the worker holding it last.
      app_.worker_pool().spawn(
          [handler = command->handler, pending = std::optional<app::call>(std::move(call)), respond]() mutable {
            auto outcome = handler(*pending);
            pending.reset();
            respond(to_answer(std::move(outcome)));
          });
    }
    return true;
  });
  if (!found) respond(answer::failure("plugin " + name.set + " not found"));
}

}  // namespace korvandel::bridge
