#pragma once
// The run events every command set's event hook receives.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace korvandel::app {

// The reply to an exit request. A hook that wants the application to keep running calls
// prevent() while it handles the event; the answer is read once, right after the hooks
// have returned, and a prevention that arrives later is ignored.
class exit_prevention {
 public:
  exit_prevention() : state_(std::make_shared<state>()) {}
  void prevent() const {
    if (!state_->closed.load()) state_->prevented.store(true);
  }
  // Reads the answer and closes the channel.
  [[nodiscard]] bool take() const {
    state_->closed.store(true);
    return state_->prevented.load();
  }

 private:
  struct state {
    std::atomic<bool> prevented{false};
    std::atomic<bool> closed{false};
  };
  std::shared_ptr<state> state_;
};

struct run_event {
  enum class kind {
    ready,                   // the loop has launched; the configured windows are about to be created
    exit_requested,          // `code` (absent: the last window went away); `prevention` can keep it running
    exit,                    // the loop has ended; clean-up follows
    window_close_requested,  // `label`
    window_destroyed,        // `label`
    menu,                    // menu item `label` (its id) was activated
  };
  kind type;
  std::optional<int> code;
  std::string label;
  exit_prevention prevention;
};

}  // namespace korvandel::app
