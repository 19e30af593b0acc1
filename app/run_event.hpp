#pragma once
// The run events every command set's event hook receives.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace korvandel::app {

// The reply to a request that the hooks may hold back: an exit request (the application
// keeps running) or a window's close request (the window stays open). A hook that wants
// that calls prevent() while it handles the event; the answer is read once, right after
// the hooks have returned, and a prevention that arrives later is ignored.
class request_prevention {
 public:
  request_prevention() : state_(std::make_shared<state>()) {}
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
    window_close_requested,  // `label`; `prevention` holds the close back (the window stays open)
    window_destroyed,        // `label`
    menu,                    // menu item `label` (its id) was activated
    window_created,          // window `label` exists
    webview_created,         // webview `label` has been attached to its window
    window_resized,          // window `label`: inner `size`
    window_moved,            // window `label`: outer `position`
    window_focused,          // window `label` gained the keyboard focus
    window_blurred,          // window `label` lost it
    window_scale_changed,    // window `label`: `scale_factor` and the inner `size` at that scale
    window_theme_changed,    // window `label`: the system theme it sees is now `theme`
    drag_entered,            // files dragged over window `label`: `paths`, `position`
    drag_moved,              // the drag moved: `position`
    drag_dropped,            // the files were dropped: `paths`, `position`
    drag_left,               // the drag left without a drop
    page_gone,               // webview `label`'s page ended with its web process: what it registered goes
  };
  kind type;
  std::optional<int> code;
  std::string label;
  request_prevention prevention;
  // Window facts, for the kinds that say so; sizes and positions in physical pixels.
  platform::size size{};
  platform::position position{};
  double scale_factor = 1;
  platform::appearance theme = platform::appearance::light;
  std::vector<std::string> paths{};
};

}  // namespace korvandel::app
