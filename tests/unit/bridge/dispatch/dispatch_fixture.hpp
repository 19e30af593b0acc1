/*
 * Supplies what a test needs to drive a dispatcher: dispatch_app owns the application state and
 * hands out dispatchers bound to it, request builds an invocation with the right key by default,
 * and answers records what comes back. A test passes a responder to dispatch and then calls wait,
 * because an answer may arrive on a worker thread. The responder and the log function keep plain
 * pointers to their objects, so both must outlive the dispatched work.
 */
#pragma once
// An application on the fake platform with windows "main" and "other" (each holding a
// webview of the same label), the shipped capability table, and answers collected from
// any thread.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "bridge/acl/authority.hpp"
#include "bridge/dispatch/dispatcher.hpp"
#include "tests/fakes/fake_platform.hpp"

namespace korvandel::testing {

inline const std::string hosted = std::string("https://") + KORVANDEL_TEST_ORIGIN_HOST;
inline const std::string test_key = "abcdefghij0123456789";

inline std::shared_ptr<const acl::authority> shipped_authority() {
  // A table that create refuses gives null; a dispatcher with a null authority then answers with
  // "not allowed by ACL".
  auto made = acl::authority::create(acl::shipped_table());
  if (!made) return nullptr;
  return std::make_shared<const acl::authority>(std::move(*made));
}

inline bridge::invoke_request request(std::string command, const std::string& origin = hosted + "/",
                                      std::string key = test_key, nlohmann::json body = nlohmann::json::object()) {
  bridge::invoke_request r;
  r.command = std::move(command);
  r.callback = 11;
  r.error = 12;
  auto parsed = url::parse(origin);
  // An origin that does not parse leaves the field at its default value instead of failing the
  // test here.
  if (parsed) r.origin = std::move(*parsed);
  r.body = std::move(body);
  r.invoke_key = std::move(key);
  return r;
}

// What a responder received, from whichever thread answered.
class answers {
 public:
  [[nodiscard]] bridge::responder responder() {
    return [this](bridge::answer a) {
      std::lock_guard lock(mutex_);
      got_.push_back(std::move(a));
      // Both vectors grow under the same lock, so thread(i) belongs to answer i.
      threads_.push_back(std::this_thread::get_id());
      changed_.notify_all();
    };
  }
  // Waits (bounded) until `n` answers have arrived; returns what is there.
  std::vector<bridge::answer> wait(std::size_t n) {
    std::unique_lock lock(mutex_);
    // The predicate is also tested before sleeping, so an answer that came early is not missed.
    // After 20 seconds the result may hold fewer than `n` answers, which is why callers check the
    // size.
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return got_.size() >= n; });
    return got_;
  }
  [[nodiscard]] std::vector<bridge::answer> now() {
    std::lock_guard lock(mutex_);
    return got_;
  }
  [[nodiscard]] std::thread::id thread(std::size_t i) {
    std::lock_guard lock(mutex_);
    // at() throws when no answer with that index has arrived, so wait for it first.
    return threads_.at(i);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bridge::answer> got_;
  std::vector<std::thread::id> threads_;
};

struct dispatch_app {
  std::shared_ptr<app::app_state> state = std::make_shared<app::app_state>();
  // Borrowed pointer: state->native owns the platform, so this is valid only while that object
  // stays in place.
  fake_platform* native = nullptr;
  std::vector<std::string> log;

  dispatch_app() {
    auto owned = std::make_unique<fake_platform>();
    native = owned.get();
    state->native = std::move(owned);
    for (const char* label : {"main", "other"}) {
      (void)state->windows.add_window(label);
      (void)state->windows.add_webview(label, label);
    }
  }

  [[nodiscard]] app::app_handle handle() const { return app::app_handle(state); }

  [[nodiscard]] bridge::dispatcher dispatcher(std::shared_ptr<const acl::authority> authority = shipped_authority()) {
    return bridge::dispatcher(handle(), test_key, std::move(authority),
                              [this](const std::string& line) { log.push_back(line); });
  }
};

}  // namespace korvandel::testing
