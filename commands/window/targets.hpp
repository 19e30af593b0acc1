#pragma once
// What the window and webview commands act on, and how they reach it. A command names its
// window (or webview) with the optional `label` argument; the windows live on the main
// thread, so every command that touches one posts its work there and waits.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/command_set.hpp"
#include "platform/platform.hpp"
#include "support/expected.hpp"

namespace korvandel::commands::window {

// The answer when the main thread does not take the work (the event loop is gone).
inline constexpr std::string_view loop_gone = "failed to receive message";

// The `label` argument: absent, null or empty names the window of the calling webview;
// a label the window table does not hold fails with "window not found".
[[nodiscard]] result<std::string> target_window(const korvandel::app::call& call);
// The same for a webview: the calling webview itself, else "webview not found".
[[nodiscard]] result<std::string> target_webview(const korvandel::app::call& call);

// Runs `work` (which answers a result) on the main thread and waits for its answer.
template <class F>
auto on_main_thread(const korvandel::app::call& call, F work) -> std::invoke_result_t<F> {
  auto answer = call.app.platform().post_and_wait(std::move(work));
  if (!answer) return fail(std::string(loop_gone));
  return std::move(*answer);
}

}  // namespace korvandel::commands::window
