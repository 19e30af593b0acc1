#pragma once
// Evaluating a script in a webview from any thread: at once on the main thread, otherwise
// queued to it. Scripts queued from one thread are evaluated in the order they were given.
#include <functional>
#include <string>

#include "app/app_handle.hpp"
#include "support/expected.hpp"

namespace korvandel::bridge::events {

// Fails when the evaluation cannot be scheduled. A queued evaluation that fails later calls
// `on_late_failure` (on the main thread) when one is given.
result<void> deliver_script(const app::app_handle& app, const std::string& webview_label, std::string script,
                            std::function<void()> on_late_failure = {});

// Evaluates and waits for the outcome (blocks a worker thread until the main thread has run it).
result<void> evaluate_and_wait(const app::app_handle& app, const std::string& webview_label, const std::string& script);

}  // namespace korvandel::bridge::events
