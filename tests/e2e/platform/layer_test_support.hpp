#pragma once
// What the cases of gtk_layer_test share: running commands and programs beside the layer,
// a watchdog, the layer's loop driven from a worker thread, and the X server's own view of
// a window (xdotool, xwininfo).
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace korvandel::platform::layer_test {

using namespace std::chrono_literals;

struct command_result {
  int status = -1;
  std::string output;
};

// Runs a fixed shell command and collects its standard output.
inline command_result run_command(const std::string& command) {
  command_result r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.output.append(buffer.data(), got);
  int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A program that runs beside the case (a monitor, a window of another program) and whose
// output is read as it comes. It is ended with the object.
class child_process {
 public:
  explicit child_process(std::vector<std::string> argv) {
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(ends[1], STDOUT_FILENO);
      close(ends[0]);
      close(ends[1]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(ends[1]);
    out_ = ends[0];
  }
  ~child_process() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  // Reads until `done` accepts the output read from `from` on; false when 30 s pass first
  // or the output ends.
  bool wait_output(std::size_t from, const std::function<bool(const std::string&)>& done) {
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done(output.size() > from ? output.substr(from) : std::string())) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd readable{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
      std::array<char, 4096> buffer{};
      ssize_t got = read(out_, buffer.data(), buffer.size());
      if (got <= 0) return false;
      output.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return true;
  }
  bool wait_text(std::size_t from, const std::string& text) {
    return wait_output(from, [&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

  std::string output;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Ends the loop with 124 when a case has not finished in time.
class watchdog {
 public:
  explicit watchdog(platform& p)
      : thread_([this, &p] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, 60s, [this] { return done_; })) (void)p.post([&p] { p.quit(124); });
        }) {}
  ~watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

inline window_description test_window(const std::string& label) {
  window_description w;
  w.label = label;
  w.title = "korvandel-layer-test-" + label;
  w.inner_size = {400, 300};
  return w;
}

// The layer's loop on the main thread, driven from a worker thread as commands drive it.
// The loop's events are kept for the worker to wait on.
class driven_loop {
 public:
  explicit driven_loop(std::string resources = {}) : p(make_native_platform(std::move(resources))) {}

  // Runs `steps` on a worker once the loop is ready, and ends the loop after them.
  void run(const std::function<void()>& steps) {
    watchdog guard(*p);
    std::thread worker;
    int code = p->run([&](const loop_event& e) {
      if (on_event) on_event(e);
      if (e.type == loop_event::kind::ready) {
        worker = std::thread([&] {
          steps();
          (void)p->post([&] { p->quit(0); });
        });
        return;
      }
      std::lock_guard lock(mutex_);
      events_.push_back(e);
      arrived_.notify_all();
    });
    worker.join();
    EXPECT_EQ(code, 0);
  }

  // `work`'s answer, from the main thread.
  template <class F>
  auto main(F work) -> std::invoke_result_t<F> {
    auto answer = p->post_and_wait(std::move(work));
    if (!answer) {
      ADD_FAILURE() << answer.error().message;
      return {};
    }
    return std::move(*answer);
  }

  // Waits for an event that `match` accepts among those since the last forget().
  bool wait_for(const std::function<bool(const loop_event&)>& match) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, 30s, [&] { return std::any_of(events_.begin(), events_.end(), match); });
  }
  bool wait_for(loop_event::kind kind, const std::string& label) {
    return wait_for([&](const loop_event& e) { return e.type == kind && e.label == label; });
  }
  void forget() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }
  // The events since the last forget().
  std::vector<loop_event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The events since the last forget(), for a failure's message.
  std::string seen() {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& e : events_) {
      out += std::to_string(int(e.type)) + " " + e.label + " size " + std::to_string(e.size.width) + "x" +
             std::to_string(e.size.height) + " at " + std::to_string(e.position.x) + "," +
             std::to_string(e.position.y) + "\n";
    }
    return out;
  }

  std::unique_ptr<platform> p;
  // Sees every event first, on the main thread, as the shell's handler does. Set before run().
  std::function<void(const loop_event&)> on_event;

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<loop_event> events_;
};

// What the pages of a case post on the message channel, for the worker to wait on.
class page_messages {
 public:
  message_handler handler() {
    return [this](const std::string&, std::string message, std::string) {
      std::lock_guard lock(mutex_);
      said_.push_back(std::move(message));
      heard_.notify_all();
    };
  }
  // Waits until `text` has been posted `times` times.
  bool wait(const std::string& text, std::size_t times = 1) {
    std::unique_lock lock(mutex_);
    return heard_.wait_for(
        lock, 30s, [&] { return static_cast<std::size_t>(std::count(said_.begin(), said_.end(), text)) >= times; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable heard_;
  std::vector<std::string> said_;
};

// A scheme handler that answers every request with `page`.
inline scheme_handler serve_page(std::string page) {
  return [page = std::move(page)](scheme_request, scheme_responder answer) {
    scheme_response r;
    r.headers = {{"Content-Type", "text/html"}};
    r.body.assign(page.begin(), page.end());
    answer(std::move(r));
  };
}

// ---- the X server's view ----

// The X id of the shown window with that title, once there is one.
inline std::string x_window(const std::string& title) {
  auto found = run_command("xdotool search --sync --onlyvisible --name '^" + title + "$' | head -n 1");
  found.output.erase(found.output.find_last_not_of("\n ") + 1);
  return found.output;
}

// A window's rectangle inside its border, in root coordinates, and its place in the tree.
struct x_geometry {
  int x = 0, y = 0, width = 0, height = 0, border = 0;
  std::string root, parent;
};

// `id` is an X window id, or "root".
inline x_geometry x_geometry_of(const std::string& id) {
  auto info = run_command("xwininfo -stats -tree " + (id == "root" ? std::string("-root") : "-id " + id)).output;
  auto number = [&](const std::string& label) {
    auto at = info.find(label);
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + label.size()));
  };
  auto window_id = [&](const std::string& label) {
    auto at = info.find(label);
    if (at == std::string::npos) return std::string();
    at += label.size();
    return info.substr(at, info.find(' ', at) - at);
  };
  return {number("Absolute upper-left X:"),
          number("Absolute upper-left Y:"),
          number("Width:"),
          number("Height:"),
          number("Border width:"),
          window_id("Root window id: "),
          window_id("Parent window id: ")};
}

// The window manager's frame around a client window: its ancestor that is a child of the
// root (the window itself when nothing frames it).
inline std::string x_frame_of(const std::string& id) {
  std::string frame = id;
  for (auto g = x_geometry_of(frame); !g.parent.empty() && g.parent != g.root; g = x_geometry_of(frame)) {
    frame = g.parent;
  }
  return frame;
}

}  // namespace korvandel::platform::layer_test
