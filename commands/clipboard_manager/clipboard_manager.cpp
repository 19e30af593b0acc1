/*
 * Reads and writes the system clipboard as text, HTML and images for the page's commands. One
 * shared state holds the platform handle: set-up opens it, the exit event releases it, and the
 * handlers reach it only through `use`, which runs their work on the main thread under a lock.
 * Write commands check their arguments before that step, then empty the clipboard and write within
 * it. An image that was read stays in the webview's image table, and the page receives its id.
 */
#include "commands/clipboard_manager/clipboard_manager.hpp"

#include <memory>
#include <mutex>

#include "bridge/args/arguments.hpp"
#include "commands/clipboard_manager/command_list.hpp"
#include "commands/image/image.hpp"
#include "platform/platform.hpp"

namespace korvandel::commands::clipboard_manager {
namespace {

using json = nlohmann::json;
using korvandel::app::call;
using korvandel::app::reply;
namespace args = bridge::args;

// For reads that succeed but find nothing of the requested kind, as opposed to a platform error,
// which goes through `unknown`.
constexpr const char* not_available =
    "The clipboard contents were not available in the requested format or the clipboard is empty.";
constexpr const char* image_write_failed = "Failed to write the image to the pasteboard (`writeObjects` returned NO).";

error unknown(const std::string& description) {
  return error("Unknown error while interacting with the clipboard: " + description);
}

// The clipboard state: the handle taken at set-up, released when the application exits.
class clipboard_state {
 public:
  void open(platform::platform& clipboard) {
    std::lock_guard lock(mutex_);
    // The state does not own the platform; the pointer is valid only until `release`, which has to
    // come before the platform is destroyed.
    handle_ = &clipboard;
  }
  void release() {
    std::lock_guard lock(mutex_);
    handle_ = nullptr;
  }

  // Runs `work` with the clipboard on the main thread, holding the state's lock. The
  // worker does not hold the lock while it waits, so the exit-time release (on the main
  // thread) never waits for a worker.
  template <class T, class F>
  result<T> use(const call& c, F work) {
    // `work` can be captured by reference because this call waits for the posted function to
    // finish.
    auto done = c.app.platform().post_and_wait([this, &work]() -> result<T> {
      std::lock_guard lock(mutex_);
      // Checked under the lock on the main thread, at the moment of use: a command posted before
      // the exit but run after it gets this error and not a stale pointer.
      if (!handle_) return unexpected(unknown("the clipboard has been released"));
      return work(*handle_);
    });
    // Only a failure to run the work is wrapped here. The work's own error is returned as it is,
    // so `not_available` reaches the page without the "Unknown error" prefix.
    if (!done) return unexpected(unknown(done.error().message));
    return std::move(*done);
  }

 private:
  std::mutex mutex_;
  platform::platform* handle_ = nullptr;
};

using state_ptr = std::shared_ptr<clipboard_state>;

reply null() { return reply(json(nullptr)); }

// Gives a platform error the common prefix: "busy" becomes "Unknown error while interacting with
// the clipboard: busy".
result<void> platform_failure(result<void> r) {
  if (!r) return unexpected(unknown(r.error().message));
  return {};
}

result<reply> write_text(const state_ptr& state, const call& c) {
  auto text = args::required<std::string>(c, "text", args::to_string);
  if (!text) return forward_error(text);
  auto label = args::optional<std::string>(c, "label", args::to_string);  // accepted, not used
  // Although the label is not used, one of the wrong type still fails the command, and does so
  // before the clipboard is emptied.
  if (!label) return forward_error(label);
  // Clearing and writing share one `use` call, so the lock is held across both and no other
  // command of this set can run between them.
  auto done = state->use<void>(c, [&](platform::platform& p) -> result<void> {
    // Emptied first: a write that fails leaves the clipboard empty, not with old contents.
    if (auto cleared = platform_failure(p.clear_clipboard()); !cleared) return cleared;
    return platform_failure(p.write_clipboard_text(*text));
  });
  if (!done) return forward_error(done);
  return null();
}

result<reply> read_text(const state_ptr& state, const call& c) {
  auto text = state->use<std::string>(c, [](platform::platform& p) -> result<std::string> {
    auto read = p.read_clipboard_text();
    if (!read) return unexpected(unknown(read.error().message));
    // The outer result tells whether the read worked, the inner optional whether there was any
    // text; hence the double dereference below.
    if (!*read) return fail(not_available);
    return std::move(**read);
  });
  if (!text) return forward_error(text);
  return reply(json(std::move(*text)));
}

result<reply> write_html(const state_ptr& state, const call& c) {
  auto html = args::required<std::string>(c, "html", args::to_string);
  if (!html) return forward_error(html);
  auto alt = args::optional<std::string>(c, "altText", args::to_string);
  if (!alt) return forward_error(alt);
  // Same order as for plain text: both arguments are already checked, and a failed clear stops the
  // command before anything is written.
  auto done = state->use<void>(c, [&](platform::platform& p) -> result<void> {
    if (auto cleared = platform_failure(p.clear_clipboard()); !cleared) return cleared;
    return platform_failure(p.write_clipboard_html(*html, *alt));
  });
  if (!done) return forward_error(done);
  return null();
}

result<reply> clear(const state_ptr& state, const call& c) {
  auto done = state->use<void>(c, [](platform::platform& p) { return platform_failure(p.clear_clipboard()); });
  if (!done) return forward_error(done);
  return null();
}

result<reply> read_image(const state_ptr& state, const call& c) {
  auto read = state->use<platform::rgba_image>(c, [](platform::platform& p) -> result<platform::rgba_image> {
    auto image = p.read_clipboard_image();
    if (!image) return unexpected(unknown(image.error().message));
    if (!*image) return fail(not_available);
    return std::move(**image);
  });
  if (!read) return forward_error(read);
  // Runs after `use` has returned, so the image table is filled without the clipboard lock. Only
  // the pixels are moved from `read`; width and height stay readable in the same call.
  auto id = image::webview_table(c).insert(
      std::make_shared<image::image>(std::move(read->pixels), read->width, read->height));
  if (!id) return unexpected(unknown(id.error().message));
  return reply(json(*id));
}

result<reply> write_image(const state_ptr& state, const call& c) {
  // Resolved before the clipboard is touched, so a bad image argument leaves the old contents in
  // place.
  auto img = image::read_argument(c, "image");
  if (!img) return forward_error(img);
  const platform::rgba_image pixels{(*img)->width, (*img)->height, (*img)->rgba};
  auto done = state->use<void>(c, [&](platform::platform& p) -> result<void> {
    if (auto cleared = platform_failure(p.clear_clipboard()); !cleared) return cleared;
    // The platform's own error is replaced by this fixed text, without the prefix the other
    // failures carry. The clipboard has already been emptied by then.
    if (!p.write_clipboard_image(pixels)) return fail(image_write_failed);
    return {};
  });
  if (!done) return forward_error(done);
  return null();
}

}  // namespace

// The handlers, the set-up and the event hook each capture the same shared state, which lives as
// long as any of them does.
korvandel::app::command_set command_set() {
  using korvandel::app::execution;
  auto state = std::make_shared<clipboard_state>();
  korvandel::app::command_set set;
  set.name = std::string(name);
  // Turns a handler that takes the state and the call into one that takes only the call, the form
  // the command table expects.
  const auto with_state = [state](result<reply> (*handler)(const state_ptr&, const call&)) {
    return [state, handler](const call& c) { return handler(state, c); };
  };
  // Every command here waits in `use` for the main thread, so all six are marked asynchronous.
  const auto async = execution::asynchronous;
  set.commands = {
      {"write_text", async, with_state(write_text)}, {"read_text", async, with_state(read_text)},
      {"write_html", async, with_state(write_html)}, {"clear", async, with_state(clear)},
      {"read_image", async, with_state(read_image)}, {"write_image", async, with_state(write_image)},
  };
  // Has to run before the first command: until then the handle is null and `use` answers that the
  // clipboard has been released.
  set.setup = [state](korvandel::app::app_handle& app, const json&) -> result<void> {
    state->open(app.platform());
    return {};
  };
  set.on_event = [state](korvandel::app::app_handle&, const korvandel::app::run_event& e) {
    // Other events are ignored. After the exit event, later commands fail with an error and no
    // longer reach the platform's clipboard.
    if (e.type == korvandel::app::run_event::kind::exit) state->release();
  };
  return set;
}

}  // namespace korvandel::commands::clipboard_manager
