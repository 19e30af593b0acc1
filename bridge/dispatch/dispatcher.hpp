#pragma once
// Routes invoke requests from either transport: invoke-key check, access check, command
// set lookup, and exactly one answer for every request whose key matches.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/app_handle.hpp"
#include "app/command_set.hpp"
#include "bridge/acl/authority.hpp"
#include "bridge/intake/invoke_request.hpp"
#include "bridge/js/page_scripts.hpp"

namespace korvandel::bridge {

// What the page gets back: a success with a JSON value or raw bytes, or a failure with a
// JSON value (for the shell's own failures, a string holding the message).
struct answer {
  bool ok = true;
  app::reply value;

  static answer success(app::reply value) { return {true, std::move(value)}; }
  static answer failure(std::string message) { return {false, nlohmann::json(std::move(message))}; }
};

// Called exactly once per answered request, from the main thread or a worker thread.
using responder = std::function<void(answer)>;

class dispatcher {
 public:
  // `log` receives the line written when a request carries a wrong invoke key; by default
  // it goes to standard error.
  dispatcher(app::app_handle app, std::string invoke_key, std::shared_ptr<const acl::authority> authority,
             std::function<void(const std::string&)> log = {});

  // `webview_label` is the webview the request arrived in; `window_label` its window.
  void dispatch(invoke_request request, const std::string& webview_label, const std::string& window_label,
                responder respond) const;

 private:
  app::app_handle app_;
  std::string invoke_key_;
  std::shared_ptr<const acl::authority> authority_;
  std::function<void(const std::string&)> log_;
};

// Byte-for-byte comparison whose time does not depend on where the texts differ.
[[nodiscard]] bool same_key(std::string_view a, std::string_view b);

}  // namespace korvandel::bridge
