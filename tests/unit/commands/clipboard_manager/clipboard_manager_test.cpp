/*
 * Runs the clipboard commands against a clipboard kept in memory and checks their answers, their
 * error texts and the thread on which the clipboard is touched. Each command starts on a second
 * thread and reaches the platform as tasks posted to a queue; the test thread stands in for the
 * main thread and drains that queue until the answer is ready. The queue is guarded by a mutex,
 * while the contents are plain fields that the tests set and read between commands, when no worker
 * is running.
 */
#include <deque>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "commands/clipboard_manager/clipboard_manager.hpp"
#include "commands/image/image.hpp"
#include "tests/unit/commands/test_app.hpp"

namespace korvandel::commands::clipboard_manager {
namespace {

using json = nlohmann::json;
using namespace korvandel::testing;

// A clipboard kept in memory; every call records whether it came on the main thread.
struct clipboard_platform : fake_platform {
  std::optional<std::string> text, html;
  std::optional<korvandel::platform::rgba_image> image;
  bool fail_writes = false;
  bool off_main_thread = false;
  std::mutex queue_mutex;
  std::deque<korvandel::platform::task> queue;
  bool accept_posts = true;

  // Once set, the flag stays set, so one check at the end of a test covers the calls made before
  // it.
  void note() { off_main_thread = off_main_thread || !is_main_thread(); }
  bool post(korvandel::platform::task work) override {
    std::lock_guard lock(queue_mutex);
    // A refused post leaves the task unrun, as when the event loop has ended. The command must
    // then answer by itself, because `pump` will find nothing to run for it.
    if (!accept_posts) return false;
    queue.push_back(std::move(work));
    return true;
  }
  // Runs posted work on the calling (main) thread until `done` is ready.
  template <class T>
  T pump(std::future<T>& done) {
    // The timed wait is also the pause between polls, so an empty queue does not make the loop
    // spin at full speed.
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      korvandel::platform::task next;
      {
        std::lock_guard lock(queue_mutex);
        if (queue.empty()) continue;
        // The task is moved out under the lock but run after the lock is released. Running it
        // inside would block a worker that posts meanwhile, and a task that posts again would lock
        // the same mutex twice.
        next = std::move(queue.front());
        queue.pop_front();
      }
      next();
    }
    return done.get();
  }

  result<void> clear_clipboard() override {
    note();
    text.reset(), html.reset(), image.reset();
    return {};
  }
  result<std::optional<std::string>> read_clipboard_text() override {
    note();
    return text;
  }
  result<void> write_clipboard_text(const std::string& t) override {
    note();
    if (fail_writes) return fail("the clipboard refused the text");
    text = t;
    return {};
  }
  result<void> write_clipboard_html(const std::string& h, const std::optional<std::string>& alt) override {
    note();
    html = h;
    // Without an alternative text this assigns an empty optional, so any earlier plain text is
    // gone too.
    text = alt;
    return {};
  }
  result<std::optional<korvandel::platform::rgba_image>> read_clipboard_image() override {
    note();
    return image;
  }
  result<void> write_clipboard_image(const korvandel::platform::rgba_image& i) override {
    note();
    if (fail_writes) return fail("no");
    image = i;
    return {};
  }
};

struct ClipboardTest : ::testing::Test {
  std::unique_ptr<clipboard_platform> owned = std::make_unique<clipboard_platform>();
  // Members are initialised in declaration order: this reference must bind while `owned` still
  // holds the object, before the next line hands the object over to the app. Afterwards `owned` is
  // null and `board` is the way to reach the platform.
  clipboard_platform& board = *owned;
  korvandel::app::app_handle app{make_test_state(std::move(owned))};
  korvandel::app::command_set set = command_set();

  ClipboardTest() {
    auto opened = set.setup(app, nullptr);
    EXPECT_TRUE(opened);
  }
  // Runs the command on a worker thread, as the dispatcher does, while this thread plays
  // the main thread.
  result<korvandel::app::reply> run(const std::string& name, json body = json::object()) {
    // `launch::async` is required: a deferred call would never report ready and `pump` would loop
    // for ever. Capturing by reference is fine because `run` does not return before the worker has
    // finished.
    auto done = std::async(std::launch::async, [&] { return invoke(set, app, name, body); });
    return board.pump(done);
  }
};

TEST_F(ClipboardTest, WriteTextReplacesTheContentsOnTheMainThread) {
  // Old HTML is planted so that the test can tell a full replacement from a write that only sets
  // the text.
  board.html = "<b>old</b>";
  EXPECT_EQ(json_of(run("write_text", json{{"text", "héllo 👋"}, {"label", "ignored"}})), json(nullptr));
  EXPECT_EQ(board.text, "héllo 👋");
  EXPECT_FALSE(board.html);
  EXPECT_FALSE(board.off_main_thread);
  EXPECT_EQ(json_of(run("read_text")), "héllo 👋");
  // An empty string counts as contents: the clipboard then holds "", which is different from
  // holding no text.
  EXPECT_EQ(json_of(run("write_text", json{{"text", ""}})), json(nullptr));
  EXPECT_EQ(board.text, "");
}

TEST_F(ClipboardTest, ErrorTexts) {
  EXPECT_EQ(error_of(run("read_text")),
            "The clipboard contents were not available in the requested format or the clipboard is empty.");
  EXPECT_EQ(error_of(run("read_image")),
            "The clipboard contents were not available in the requested format or the clipboard is empty.");
  board.text = "kept?";
  board.fail_writes = true;
  EXPECT_EQ(error_of(run("write_text", json{{"text", "x"}})),
            "Unknown error while interacting with the clipboard: the clipboard refused the text");
  EXPECT_FALSE(board.text);  // emptied before the write failed
  // The platform's own reason, "no", does not appear in this answer, whereas the refused text
  // write above appends its reason.
  EXPECT_EQ(error_of(run("write_image", json{{"image", json{{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}}})),
            "Failed to write the image to the pasteboard (`writeObjects` returned NO).");
  EXPECT_EQ(error_of(run("write_text", json{{"text", 5}})),
            "invalid args `text` for command `write_text`: invalid type: integer `5`, expected a string");
}

TEST_F(ClipboardTest, HtmlClearAndImages) {
  EXPECT_EQ(json_of(run("write_html", json{{"html", "<i>x</i>"}, {"altText", "x"}})), json(nullptr));
  EXPECT_EQ(board.html, "<i>x</i>");
  EXPECT_EQ(board.text, "x");
  EXPECT_EQ(json_of(run("clear")), json(nullptr));
  EXPECT_FALSE(board.html || board.text);

  EXPECT_EQ(json_of(run("write_image", json{{"image", json{{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}}})),
            json(nullptr));
  ASSERT_TRUE(board.image);
  EXPECT_EQ(board.image->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  // The command answers a resource id instead of pixels; the image itself is found in the table of
  // the webview "main".
  auto id = json_of(run("read_image"));
  auto img = app.resources().webview("main").get<image::image>(id.get<std::uint32_t>());
  ASSERT_TRUE(img);
  EXPECT_EQ(img->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_FALSE(board.off_main_thread);
}

TEST_F(ClipboardTest, NothingTouchesTheClipboardAfterTheExitRelease) {
  korvandel::app::run_event exit{korvandel::app::run_event::kind::exit, 0, {}, {}};
  // The queue still runs tasks after this event, so the refusal below comes from the command set's
  // own state and not from a failed post.
  set.on_event(app, exit);
  board.text = "left alone";
  EXPECT_EQ(error_of(run("clear")),
            "Unknown error while interacting with the clipboard: the clipboard has been released");
  EXPECT_EQ(board.text, "left alone");
  // The clipboard is still released here, yet the message changes, which shows that the failed
  // post is reported before the release is looked at.
  board.accept_posts = false;  // the loop is gone
  EXPECT_EQ(error_of(run("clear")),
            "Unknown error while interacting with the clipboard: the event loop is not running");
}

}  // namespace
}  // namespace korvandel::commands::clipboard_manager
