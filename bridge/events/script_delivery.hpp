#pragma once
// Evaluating a script in a webview, or answering a message of its channel, from any thread:
// at once on the main thread, otherwise queued to it. What is queued from one thread reaches
// the page in the order it was given.
#include <cstdint>
#include <functional>
#include <string>

#include "app/app_handle.hpp"
#include "support/expected.hpp"

namespace korvandel::bridge::events {

// Fails when the evaluation cannot be scheduled. A queued evaluation that fails later calls
// `on_late_failure` (on the main thread) when one is given.
result<void> deliver_script(const app::app_handle& app, const std::string& webview_label, std::string script,
                            std::function<void()> on_late_failure = {});

// Calls the page's callback `callback` with the value of the JSON text `json` (see
// platform::answer_message). Fails when it cannot be scheduled.
result<void> deliver_answer(const app::app_handle& app, const std::string& webview_label, std::uint32_t callback,
                            std::string json);

// Evaluates and waits for the outcome (blocks a worker thread until the main thread has run it).
result<void> evaluate_and_wait(const app::app_handle& app, const std::string& webview_label, const std::string& script);

}  // namespace korvandel::bridge::events
