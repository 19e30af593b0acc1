// The GTK layer on a real display (run under Xvfb by test_platform.py): the message
// channel's web-process extension, custom-scheme requests, camera and microphone
// permissions, the clipboard against xclip, and window events.
// Each case runs the layer's loop; a watchdog thread ends a case that waits too long.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "layer_test_support.hpp"
#include "platform/gtk/capture_devices.hpp"
#include "platform/platform.hpp"

namespace korvandel::platform {
namespace {

using namespace std::chrono_literals;
using layer_test::run_command;
using layer_test::test_window;
using layer_test::watchdog;

scheme_response html(const std::string& text) {
  scheme_response r;
  r.headers = {{"Content-Type", "text/html"}};
  r.body.assign(text.begin(), text.end());
  return r;
}

struct posted {
  std::string label, message, frame_url;
};

// ---- message channel ----

const char* const top_page = R"(<!doctype html><body><script>
const d = Object.getOwnPropertyDescriptor(window, 'ipc');
try { window.ipc = null; } catch (e) {}
try { window.ipc.postMessage = null; } catch (e) {}
window.ipc.postMessage(JSON.stringify({ writable: d.writable, enumerable: d.enumerable,
  configurable: d.configurable, frozen: Object.isFrozen(d.value), kept: typeof window.ipc.postMessage }));
window.ipc.postMessage(42);
window.ipc.postMessage({ not: 'a string' });
window.ipc.postMessage('nul\0inside');
</script><iframe src="korvtest://other/frame.html"></iframe></body>)";

const char* const frame_page = R"(<!doctype html><script>window.ipc.postMessage('from the frame');</script>)";

// A page takes the function of a same-origin child frame, lets the child navigate to another
// document and calls the old function: it must not post under the new document's URL.
const char* const stale_page = R"(<!doctype html><body><script>
const f = document.createElement('iframe');
document.body.appendChild(f);
const taken = f.contentWindow.ipc.postMessage;
taken('while blank');
f.onload = () => { taken('stale'); window.ipc.postMessage('done'); };
f.src = 'korvtest://other/quiet.html';
</script></body>)";

// Runs one webview of a fresh layer on `start`, its "korvtest" scheme answered by `serve`,
// until `enough` says the messages its pages have posted so far are enough. `enough` may
// drive the page further through the layer.
std::vector<posted> run_webview(const std::string& start, scheme_handler serve,
                                const std::function<bool(platform&, const std::vector<posted>&)>& enough) {
  auto p = make_native_platform(KORVANDEL_TEST_RESOURCES_DIR);
  std::vector<posted> got;
  watchdog guard(*p);
  int code = p->run([&](const loop_event& e) {
    if (e.type != loop_event::kind::ready) return;
    ASSERT_TRUE(p->create_window(test_window("main")));
    webview_description v;
    v.label = "main-view";
    v.window_label = "main";
    v.url = start;
    v.schemes.push_back({"korvtest", serve});
    v.on_message = [&](const std::string& label, std::string message, std::string frame_url) {
      got.push_back({label, std::move(message), std::move(frame_url)});
      if (enough(*p, got)) p->quit(0);
    };
    ASSERT_TRUE(p->create_webview(v));
  });
  EXPECT_EQ(code, 0) << "the page did not post in time";
  return got;
}

std::vector<posted> collect_messages(const std::string& start, std::size_t until_count,
                                     const std::string& until_message) {
  return run_webview(
      start,
      [](scheme_request r, scheme_responder answer) {
        if (r.uri == "korvtest://top/") return answer(html(top_page));
        if (r.uri == "korvtest://top/stale.html") return answer(html(stale_page));
        if (r.uri == "korvtest://other/frame.html") return answer(html(frame_page));
        return answer(html("<!doctype html><p>quiet</p>"));
      },
      [&](platform&, const std::vector<posted>& got) {
        return got.size() == until_count || got.back().message == until_message;
      });
}

TEST(MessageChannel, EveryFramePostsStringsWithItsOwnUrl) {
  auto got = collect_messages("korvtest://top/", 3, "");
  ASSERT_EQ(got.size(), 3u);
  // The definition is read-only, hidden and frozen, and the page could not replace it.
  EXPECT_EQ(got[0].message,
            R"({"writable":false,"enumerable":false,"configurable":false,"frozen":true,"kept":"function"})");
  EXPECT_EQ(got[0].frame_url, "korvtest://top/");
  // The number and the object were dropped; a NUL inside a string arrives whole.
  EXPECT_EQ(got[1].message, std::string("nul\0inside", 10));
  EXPECT_EQ(got[1].frame_url, "korvtest://top/");
  // The iframe of another origin reports its own URL, not the top page's.
  EXPECT_EQ(got[2].message, "from the frame");
  EXPECT_EQ(got[2].frame_url, "korvtest://other/frame.html");
  for (const auto& m : got) EXPECT_EQ(m.label, "main-view");
}

TEST(MessageChannel, FunctionOfANavigatedFrameNoLongerPosts) {
  auto got = collect_messages("korvtest://top/stale.html", 100, "done");
  std::vector<std::string> messages;
  for (const auto& m : got) messages.push_back(m.message + " @ " + m.frame_url);
  EXPECT_EQ(messages, (std::vector<std::string>{"while blank @ about:blank", "done @ korvtest://top/stale.html"}));
}

// ---- scripts queued from other threads ----

// Scripts queued one after another may run as one evaluation: they still run in order with
// other queued work, one that throws stops none of the others, and a webview that is not
// there reports each of its scripts' failures.
TEST(QueuedScripts, RunInOrderWithPostedWorkAndOneThatThrowsStopsNoOther) {
  std::thread worker;
  const auto say = [](const std::string& what) { return "window.ipc.postMessage('" + what + "');"; };
  auto got = run_webview(
      "korvtest://top/",
      [](scheme_request, scheme_responder answer) {
        answer(html("<!doctype html><script>window.ipc.postMessage('ready');</script>"));
      },
      [&](platform& p, const std::vector<posted>& got) {
        if (got.size() == 1) {
          worker = std::thread([&p, say] {
            EXPECT_TRUE(p.post_script("main-view", say("first"), {}));
            EXPECT_TRUE(p.post_script("main-view", "throw new Error('thrown');", {}));
            EXPECT_TRUE(p.post_script("main-view", "let kept = 'after the throw'; window.ipc.postMessage(kept);", {}));
            EXPECT_TRUE(p.post([&p, say] { (void)p.evaluate_script("main-view", say("posted work")); }));
            EXPECT_TRUE(p.post_script("main-view", say("last"), {}));
            for (int i = 0; i < 2; ++i) {
              EXPECT_TRUE(p.post_script("no-such-view", say("lost"), [&p, say] {
                (void)p.evaluate_script("main-view", say("failure reported"));
              }));
            }
          });
        }
        return got.size() == 7;
      });
  if (worker.joinable()) worker.join();
  std::vector<std::string> messages;
  for (const auto& m : got) messages.push_back(m.message);
  EXPECT_EQ(messages, (std::vector<std::string>{"ready", "first", "after the throw", "posted work", "last",
                                                "failure reported", "failure reported"}));
}

// ---- custom-scheme requests ----

// The largest body the layer hands to a scheme handler (it names it in its refusal).
constexpr std::size_t body_limit = 64 * 1024 * 1024;

// A page of korvtest://top uploads three bodies to another origin without waiting between
// them: one byte over the limit, exactly the limit, and three bytes.
const char* const upload_page = R"(<!doctype html><script>
const limit = 64 * 1024 * 1024;
const send = (name, size) => fetch('korvtest://other/upload/' + name, { method: 'POST', body: new Uint8Array(size) })
  .then(async (r) => name + ' ' + r.status + ' ' + r.headers.get('Content-Type') + ' ' + await r.text(),
        (e) => name + ' failed ' + e);
Promise.all([send('over', limit + 1), send('at', limit), send('small', 3)])
  .then((lines) => lines.forEach((line) => window.ipc.postMessage(line)));
</script>)";

TEST(SchemeRequests, BodiesOverTheLimitAreRefusedAndTheRestArriveWholeInOrder) {
  std::vector<std::pair<std::string, std::size_t>> handed;
  auto got = run_webview(
      "korvtest://top/upload.html",
      [&](scheme_request r, scheme_responder answer) {
        if (r.uri == "korvtest://top/upload.html") return answer(html(upload_page));
        handed.emplace_back(r.uri.substr(r.uri.rfind('/') + 1), r.body.size());
        scheme_response ok = html("got");
        ok.headers.emplace_back("Access-Control-Allow-Origin", "*");
        answer(ok);
      },
      [](platform&, const std::vector<posted>& got) { return got.size() == 3; });
  std::vector<std::string> lines;
  for (const auto& m : got) lines.push_back(m.message);
  // The refusal is readable by a page of another origin; the handler never sees that body.
  EXPECT_EQ(lines, (std::vector<std::string>{"over 500 text/plain request body exceeds the limit of 67108864 bytes",
                                             "at 200 text/html got", "small 200 text/html got"}));
  EXPECT_EQ(handed, (std::vector<std::pair<std::string, std::size_t>>{{"at", body_limit}, {"small", 3}}));
}

// ---- camera, microphone and screen ----

const char* const media_attempt = R"(
const attempt = (what, request) => request.then(
  (stream) => { stream.getTracks().forEach((t) => t.stop()); return what + ': granted'; },
  (e) => what + ': ' + e.name).then((line) => window.ipc.postMessage(line));
)";

// The top frame asks for camera and microphone; a frame of another origin, to which the top
// page delegates both (without `allow` the engine refuses it before the layer is asked),
// asks too.
std::string media_page(const std::string& who, bool with_frame) {
  return std::string("<!doctype html><body><script>") + media_attempt + "attempt('" + who +
         "', navigator.mediaDevices.getUserMedia({ audio: true, video: true }));</script>" +
         (with_frame
              ? R"(<iframe allow="camera; microphone; display-capture" src="korvtest://other/frame.html"></iframe>)"
              : "") +
         "</body>";
}

TEST(MediaPermissions, OnlyTheTopFrameOfTheWebviewsOriginGetsCameraAndMicrophone) {
  gtk::capture_devices::use_mock_devices();
  auto has = [](const std::vector<posted>& got, const std::string& prefix) {
    for (const auto& m : got)
      if (m.message.starts_with(prefix)) return true;
    return false;
  };
  bool screen_asked = false, navigated = false;
  auto got = run_webview(
      "korvtest://top/media.html",
      [](scheme_request r, scheme_responder answer) {
        if (r.uri == "korvtest://top/media.html") return answer(html(media_page("top", true)));
        if (r.uri == "korvtest://other/frame.html") return answer(html(media_page("frame", false)));
        if (r.uri == "korvtest://other/media.html") return answer(html(media_page("elsewhere", false)));
        return answer(html("<!doctype html><p>quiet</p>"));
      },
      [&](platform& p, const std::vector<posted>& got) {
        // Then the top frame asks for the screen (a script the layer runs counts as a user
        // gesture), and then the top frame goes to another origin and asks there.
        if (!screen_asked && has(got, "top: ") && has(got, "frame: ")) {
          screen_asked = true;
          EXPECT_TRUE(p.evaluate_script("main-view",
                                        "attempt('screen', navigator.mediaDevices.getDisplayMedia({ video: true }));"));
        } else if (!navigated && has(got, "screen: ")) {
          navigated = true;
          EXPECT_TRUE(p.evaluate_script("main-view", "location.href = 'korvtest://other/media.html';"));
        }
        return has(got, "elsewhere: ");
      });
  std::vector<std::string> lines;
  for (const auto& m : got) lines.push_back(m.message + " @ " + m.frame_url);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "elsewhere: NotAllowedError @ korvtest://other/media.html",
                       "frame: NotAllowedError @ korvtest://other/frame.html",
                       "screen: NotAllowedError @ korvtest://top/media.html",
                       "top: granted @ korvtest://top/media.html",
                   }));
}

// ---- clipboard ----

// Runs `steps` on a worker thread while the loop runs, as commands do.
void with_loop_and_worker(const std::function<void(platform&)>& steps) {
  auto p = make_native_platform(std::string{});
  watchdog guard(*p);
  std::thread worker;
  int code = p->run([&](const loop_event& e) {
    if (e.type != loop_event::kind::ready) return;
    worker = std::thread([&] {
      steps(*p);
      (void)p->post([&] { p->quit(0); });
    });
  });
  worker.join();
  EXPECT_EQ(code, 0);
}

TEST(Clipboard, TextHtmlAndClearingAsOtherProgramsSeeThem) {
  with_loop_and_worker([](platform& p) {
    const std::string text = "caf\xc3\xa9 \xf0\x9f\xa6\x80 \xe2\x9c\x93";
    ASSERT_TRUE(*p.post_and_wait([&] { return p.write_clipboard_text(text); }));
    auto pasted = run_command("xclip -o -selection clipboard");
    EXPECT_EQ(pasted.status, 0);
    EXPECT_EQ(pasted.output, text);

    ASSERT_TRUE(*p.post_and_wait([&] { return p.write_clipboard_text(""); }));
    pasted = run_command("xclip -o -selection clipboard");
    EXPECT_EQ(pasted.status, 0);
    EXPECT_EQ(pasted.output, "");

    ASSERT_TRUE(*p.post_and_wait([&] { return p.write_clipboard_html("<b>bold</b>", std::string("bold")); }));
    EXPECT_EQ(run_command("xclip -o -selection clipboard -t text/html").output, "<b>bold</b>");
    EXPECT_EQ(run_command("xclip -o -selection clipboard -t UTF8_STRING").output, "bold");
    ASSERT_TRUE(*p.post_and_wait([&] { return p.write_clipboard_html("<i>only</i>", std::nullopt); }));
    EXPECT_EQ(run_command("xclip -o -selection clipboard -t text/html").output, "<i>only</i>");
    EXPECT_NE(run_command("xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null").status, 0);

    ASSERT_TRUE(*p.post_and_wait([&] { return p.clear_clipboard(); }));
    EXPECT_NE(run_command("xclip -o -selection clipboard 2>/dev/null").status, 0);
    auto read = *p.post_and_wait([&] { return p.read_clipboard_text(); });
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_value());
  });
}

TEST(Clipboard, ReadsTextThatAnotherProgramOwns) {
  with_loop_and_worker([](platform& p) {
    // xclip keeps serving the selection in the background until someone takes it over.
    ASSERT_EQ(
        run_command("printf 'from \\360\\237\\246\\200 xclip' | xclip -i -selection clipboard >/dev/null 2>&1").status,
        0);
    auto read = *p.post_and_wait([&] { return p.read_clipboard_text(); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value_or("<none>"), "from \xf0\x9f\xa6\x80 xclip");
    // Taking the clipboard back ends the background xclip.
    ASSERT_TRUE(*p.post_and_wait([&] { return p.write_clipboard_text("mine"); }));
    read = *p.post_and_wait([&] { return p.read_clipboard_text(); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value_or("<none>"), "mine");
  });
}

TEST(Clipboard, ImagesRoundTripAsRgba) {
  with_loop_and_worker([](platform& p) {
    rgba_image image{
        3, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40, 250, 240, 230, 255, 1, 2, 3, 4}};
    ASSERT_TRUE(*p.post_and_wait([&] { return p.write_clipboard_image(image); }));
    auto png = run_command("xclip -o -selection clipboard -t image/png");
    EXPECT_EQ(png.output.substr(0, 8), "\x89PNG\r\n\x1a\n");
    auto read = *p.post_and_wait([&] { return p.read_clipboard_image(); });
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ(**read, image);

    rgba_image wrong{2, 2, std::vector<std::uint8_t>(12)};
    EXPECT_FALSE(*p.post_and_wait([&] { return p.write_clipboard_image(wrong); }));
    ASSERT_TRUE(*p.post_and_wait([&] { return p.write_clipboard_text("text"); }));
    read = *p.post_and_wait([&] { return p.read_clipboard_image(); });
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->has_value());
  });
}

// ---- window events ----

TEST(WindowEvents, ResizeMoveFocusAndBlur) {
  auto p = make_native_platform(std::string{});
  watchdog guard(*p);
  std::vector<loop_event> seen;
  std::thread driver;
  std::mutex mutex;
  std::condition_variable arrived;
  auto wait_for = [&](loop_event::kind kind, const std::string& label) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, 30s, [&] {
      for (const auto& e : seen)
        if (e.type == kind && e.label == label) return true;
      return false;
    });
  };
  int code = p->run([&](const loop_event& e) {
    if (e.type == loop_event::kind::ready) {
      ASSERT_TRUE(p->create_window(test_window("one")));
      driver = std::thread([&] {
        const std::string one = "korvandel-layer-test-one";
        // Mapped and configured: then every change is reported.
        run_command("xdotool search --sync --name " + one + " >/dev/null");
        run_command("xdotool search --sync --onlyvisible --name " + one + " >/dev/null");
        (void)p->post_and_wait([&] { return p->set_window_inner_size("one", {520, 410}); });
        EXPECT_TRUE(wait_for(loop_event::kind::resized, "one"));
        run_command("xdotool search --name " + one + " windowmove 33 44");
        EXPECT_TRUE(wait_for(loop_event::kind::moved, "one"));
        run_command("xdotool search --name " + one + " windowfocus");
        EXPECT_TRUE(wait_for(loop_event::kind::focused, "one"));
        // A second window that takes the focus when it is shown.
        (void)p->post_and_wait([&] { return p->create_window(test_window("two")); });
        EXPECT_TRUE(wait_for(loop_event::kind::blurred, "one"));
        (void)p->post([&] { p->quit(0); });
      });
      return;
    }
    if (e.type == loop_event::kind::terminate_requested) p->quit(1);
    std::lock_guard lock(mutex);
    seen.push_back(e);
    arrived.notify_all();
  });
  driver.join();
  EXPECT_EQ(code, 0);
  bool resized = false, moved = false;
  for (const auto& e : seen) {
    if (e.type == loop_event::kind::resized && e.size == size{520, 410}) resized = true;
    if (e.type == loop_event::kind::moved && e.position == position{33, 44}) moved = true;
  }
  EXPECT_TRUE(resized) << "no resize to 520x410 (physical pixels at scale 1)";
  EXPECT_TRUE(moved) << "no move to 33,44";
}

}  // namespace
}  // namespace korvandel::platform
