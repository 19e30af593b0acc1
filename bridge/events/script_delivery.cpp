#include "bridge/events/script_delivery.hpp"

#include "platform/platform.hpp"

namespace korvandel::bridge::events {

result<void> deliver_script(const app::app_handle& app, const std::string& webview_label, std::string script,
                            std::function<void()> on_late_failure) {
  auto& native = app.platform();
  if (native.is_main_thread()) return native.evaluate_script(webview_label, script);
  // The task runs on the platform's own loop, so the platform outlives it; holding the
  // application handle here would keep the application alive from inside its own queue.
  auto* target = &native;
  const bool posted =
      native.post([target, webview_label, script = std::move(script), on_late_failure = std::move(on_late_failure)] {
        auto evaluated = target->evaluate_script(webview_label, script);
        if (!evaluated && on_late_failure) on_late_failure();
      });
  if (!posted) return fail("the event loop is not running");
  return {};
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
