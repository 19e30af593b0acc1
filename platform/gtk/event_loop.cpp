// The event loop: running and quitting the GtkApplication, posting work to the main
// thread (now or after a delay), and the termination signals.
#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.hpp"

namespace korvandel::platform::gtk {

int gtk_platform::run(event_handler handler) {
  handler_ = std::move(handler);
  main_thread_ = std::this_thread::get_id();
  // With a valid identifier the application is unique on the session bus: a second launch
  // activates this one and ends. Without a bus GApplication runs each launch on its own.
  // g_application_run gives the name up before it returns, so a relaunch started after the
  // loop becomes the running copy instead of handing over to this process.
  const bool unique = g_application_id_is_valid(identifier_.c_str());
  app_.reset(gtk_application_new(unique ? identifier_.c_str() : nullptr,
                                 unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE));
  g_signal_connect(app_.get(), "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
  guint term = g_unix_signal_add(SIGTERM, on_terminate_signal, this);
  guint interrupt = g_unix_signal_add(SIGINT, on_terminate_signal, this);
  accepting_.store(true);
  g_application_run(G_APPLICATION(app_.get()), 0, nullptr);
  accepting_.store(false);
  g_source_remove(term);
  g_source_remove(interrupt);
  return exit_code_;
}

void gtk_platform::quit(int code) {
  exit_code_ = code;
  accepting_.store(false);
  if (app_) g_application_quit(G_APPLICATION(app_.get()));
}

bool gtk_platform::post(task work) {
  if (!accepting_.load()) return false;
  std::lock_guard lock(batch_mutex_);  // work queued after a batch of scripts closes it
  open_batch_ = nullptr;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new task(std::move(work)), [](gpointer data) { delete static_cast<task*>(data); });
  return true;
}

bool gtk_platform::post_later(std::chrono::milliseconds delay, task work) {
  if (!accepting_.load()) return false;
  const auto ms = std::clamp<std::chrono::milliseconds::rep>(delay.count(), 0, G_MAXUINT);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(ms),
      [](gpointer data) -> gboolean {
        (*static_cast<task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new task(std::move(work)), [](gpointer data) { delete static_cast<task*>(data); });
  return true;
}

// Scripts queued one right after another for one webview, run as one evaluation: a stream
// of channel messages or events costs one trip to the web process and one compilation
// instead of one each. Each script runs in its own try block, so that one that throws does
// not stop the next; a lone script runs exactly as given.
struct gtk_platform::script_batch {
  gtk_platform* owner;
  std::string label;
  std::vector<std::string> sources;
  std::vector<task> failures;

  [[nodiscard]] std::string joined() const {
    std::size_t size = 0;
    for (const auto& source : sources) size += source.size() + 48;
    std::string text;
    text.reserve(size);
    for (const auto& source : sources) {
      text += "try {\n";
      text += source;
      text += "\n} catch (e) { console.error(e); }\n";
    }
    return text;
  }

  // Stops scripts joining this batch: it is about to run, or it is gone unrun.
  void close() {
    std::lock_guard lock(owner->batch_mutex_);
    if (owner->open_batch_ == this) owner->open_batch_ = nullptr;
  }
};

bool gtk_platform::post_script(const std::string& label, std::string source, task on_failure) {
  if (!accepting_.load()) return false;
  std::lock_guard lock(batch_mutex_);
  if (open_batch_ && open_batch_->label == label) {
    open_batch_->sources.push_back(std::move(source));
    if (on_failure) open_batch_->failures.push_back(std::move(on_failure));
    return true;
  }
  auto* batch = new script_batch{this, label, {}, {}};
  batch->sources.push_back(std::move(source));
  if (on_failure) batch->failures.push_back(std::move(on_failure));
  open_batch_ = batch;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* batch = static_cast<script_batch*>(data);
        gtk_platform& self = *batch->owner;
        batch->close();
        const auto evaluated = batch->sources.size() == 1 ? self.evaluate_script(batch->label, batch->sources.front())
                                                          : self.evaluate_script(batch->label, batch->joined());
        if (!evaluated) {
          for (auto& failed : batch->failures) failed();
        }
        return G_SOURCE_REMOVE;
      },
      batch,
      [](gpointer data) {
        auto* batch = static_cast<script_batch*>(data);
        batch->close();
        delete batch;
      });
  return true;
}

bool gtk_platform::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void gtk_platform::on_startup(GApplication*, gpointer self) {
  auto* p = static_cast<gtk_platform*>(self);
  p->started_ = true;
  p->install_menu();
  p->watch_network();
}

void gtk_platform::on_activate(GApplication* app, gpointer self) {
  auto* p = static_cast<gtk_platform*>(self);
  if (p->activated_) {
    // Another launch handed over to this one.
    p->emit({loop_event::kind::reopened, {}});
    return;
  }
  p->activated_ = true;
  // The application lives until the shell quits it, not until its last window goes.
  g_application_hold(app);
  p->emit({loop_event::kind::ready, {}});
}

gboolean gtk_platform::on_terminate_signal(gpointer self) {
  static_cast<gtk_platform*>(self)->emit({loop_event::kind::terminate_requested, {}});
  return G_SOURCE_CONTINUE;
}

void gtk_platform::emit(const loop_event& e) {
  if (handler_) handler_(e);
}

}  // namespace korvandel::platform::gtk
