#include "bridge/events/script_delivery.hpp"

#include "platform/platform.hpp"

namespace korvandel::bridge::events {

namespace {

// Runs `send` at once on the main thread, otherwise queued to it. The task runs on the
// platform's own loop, so the platform outlives it; holding the application handle here
// would keep the application alive from inside its own queue.
result<void> on_main_thread(platform::platform& native, std::function<result<void>(platform::platform&)> send,
                            std::function<void()> on_late_failure) {
  if (native.is_main_thread()) return send(native);
  auto* target = &native;
  const bool posted =
      native.post([target, send = std::move(send), on_late_failure = std::move(on_late_failure)] {
        if (!send(*target) && on_late_failure) on_late_failure();
      });
  if (!posted) return fail("the event loop is not running");
  return {};
}

}  // namespace

result<void> deliver_script(const app::app_handle& app, const std::string& webview_label, std::string script,
                            std::function<void()> on_late_failure) {
  auto& native = app.platform();
  if (native.is_main_thread()) return native.evaluate_script(webview_label, script);
  // Queued: scripts sent one after another (a channel's messages) may run as one evaluation.
  if (!native.post_script(webview_label, std::move(script), std::move(on_late_failure))) {
    return fail("the event loop is not running");
  }
  return {};
}

result<void> deliver_answer(const app::app_handle& app, const std::string& webview_label, std::uint32_t callback,
                            std::string json) {
  return on_main_thread(
      app.platform(),
      [webview_label, callback, json = std::move(json)](platform::platform& native) mutable {
        return native.answer_message(webview_label, callback, std::move(json));
      },
      {});
}

result<void> evaluate_and_wait(const app::app_handle& app, const std::string& webview_label,
                               const std::string& script) {
  auto& native = app.platform();
  auto outcome = native.post_and_wait(
      [&native, &webview_label, &script] { return native.evaluate_script(webview_label, script); });
  if (!outcome) return forward_error(outcome);
  return std::move(*outcome);
}

}  // namespace korvandel::bridge::events
