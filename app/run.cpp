#include "app/run.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "app/main_window.hpp"
#include "app/menu.hpp"
#include "support/url.hpp"

namespace korvandel::app {
namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

[[noreturn]] void end_process(int status) {
  std::fflush(nullptr);
  // The worker pool and the windows are not torn down: running background tasks are
  // abandoned, and the platform's helper processes end with their connection.
  std::_Exit(status);
}

// The host of the origin, where the test certificate is trusted.
result<std::string> origin_host(const std::string& origin) {
  auto parsed = url::parse(origin);
  if (!parsed) return fail("the origin `" + origin + "` is not a URL: " + parsed.error().message);
  auto host = parsed->hostname();
  // IPv6 hosts are serialised in brackets; the TLS layer names them without.
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  return host;
}

void dispatch(const app_handle& app, const run_event& event) {
  app_handle hooks = app;
  app.commands().dispatch_event(hooks, event);
}

// The run event that reports a window fact of the loop to the hooks.
std::optional<run_event::kind> window_fact(platform::loop_event::kind type) {
  using from = platform::loop_event::kind;
  using to = run_event::kind;
  switch (type) {
    case from::resized:
      return to::window_resized;
    case from::moved:
      return to::window_moved;
    case from::focused:
      return to::window_focused;
    case from::blurred:
      return to::window_blurred;
    case from::scale_changed:
      return to::window_scale_changed;
    case from::theme_changed:
      return to::window_theme_changed;
    case from::drag_entered:
      return to::drag_entered;
    case from::drag_moved:
      return to::drag_moved;
    case from::drag_dropped:
      return to::drag_dropped;
    case from::drag_left:
      return to::drag_left;
    default:
      return std::nullopt;
  }
}

// How long the first page may take before what waits for it runs anyway: a page that never
// finishes loading (a stalled resource) must not hold back the update check for good.
constexpr std::chrono::seconds first_load_patience{15};

// What the loop's handler calls on the way: the setup hook once the windows exist, the
// first-load hook once (then emptied; shared with the patience timer).
struct loop_hooks {
  setup_hook setup;
  std::shared_ptr<first_load_hook> after_first_load;
  std::vector<webview_preparer> preparers;
};

void first_load(const app_handle& app, first_load_hook& slot) {
  auto hook = std::exchange(slot, nullptr);
  if (!hook) return;
  app_handle load_app = app;
  hook(load_app);
}

// Ready: create the configured windows and call the setup hook.
result<void> setup_sequence(const app_handle& app, loop_hooks& hooks) {
  app.state()->setup_done.store(true);
  bool page_coming = false;
  for (const auto& entry : app.config().windows) {
    if (!entry.create) continue;
    if (auto made = create_window(app, entry, hooks.preparers); !made) return made;
    page_coming = true;
  }
  // The asset table is empty: its setup call has nothing to do.
  if (hooks.setup) {
    app_handle setup_app = app;
    if (auto done = hooks.setup(setup_app); !done) {
      return fail("error encountered during setup hook: " + done.error().message);
    }
  }
  // No window, no page to wait for.
  if (!page_coming) {
    first_load(app, *hooks.after_first_load);
  } else if (*hooks.after_first_load) {
    (void)app.platform().post_later(first_load_patience,
                                    [app, slot = hooks.after_first_load] { first_load(app, *slot); });
  }
  return {};
}

// Another launch of the application handed over to this one: its main window (or the first
// window there is) comes to the front, shown and not minimized.
void bring_to_front(const app_handle& app) {
  auto windows = app.windows().window_labels();
  if (windows.empty()) return;
  const auto main = std::find(windows.begin(), windows.end(), "main");
  const std::string label = main != windows.end() ? *main : windows.front();
  auto& native = app.platform();
  (void)native.act_on_window(label, platform::window_action::unminimize);
  (void)native.act_on_window(label, platform::window_action::show);
  (void)native.act_on_window(label, platform::window_action::focus);
}

void handle_loop_event(const app_handle& app, const platform::loop_event& e, loop_hooks& hooks) {
  using kind = platform::loop_event::kind;
  switch (e.type) {
    case kind::ready: {
      dispatch(app, {run_event::kind::ready, std::nullopt, {}, {}});
      if (auto done = setup_sequence(app, hooks); !done) {
        app.state()->loop_fault = "Failed to setup app: " + done.error().message;
        app.platform().quit(101);
      }
      break;
    }
    case kind::page_loaded:
      first_load(app, *hooks.after_first_load);
      break;
    case kind::page_committed:
      app.state()->recovery->committed(e.label, e.url);
      break;
    case kind::load_failed:
      app.state()->recovery->load_failed(e.label, e.url, e.failure);
      break;
    case kind::web_process_ended:
      if (e.end_reason != platform::loop_event::process_end::ended) {
        // The page is gone: its listeners and the objects it held must not outlive it, nor
        // hear anything meant for it once the page is loaded again.
        dispatch(app, {run_event::kind::page_gone, std::nullopt, e.label, {}});
        app.resources().webview(e.label).clear();
      }
      app.state()->recovery->process_ended(e.label, e.url, e.end_reason);
      break;
    case kind::retry_requested:
      app.state()->recovery->retry_requested(e.label);
      break;
    case kind::network_available:
      app.state()->recovery->network_available();
      break;
    case kind::reopened:
      bring_to_front(app);
      break;
    case kind::close_requested: {
      // The hooks hear of it first (the event set tells the page); a hook holds the close
      // back when the page has asked to decide itself. Otherwise the window goes at once.
      run_event request{run_event::kind::window_close_requested, std::nullopt, e.label, {}};
      dispatch(app, request);
      if (request.prevention.take()) break;
      (void)app.platform().act_on_window(e.label, platform::window_action::destroy);
      break;
    }
    case kind::window_destroyed:
      dispatch(app, {run_event::kind::window_destroyed, std::nullopt, e.label, {}});
      app.resources().window(e.label).clear();
      app.resources().webview(e.label).clear();
      app.state()->recovery->forget(e.label);
      if (app.windows().remove_window(e.label)) raise_exit_request(app, std::nullopt);
      break;
    case kind::menu_activated:
      dispatch(app, {run_event::kind::menu, std::nullopt, e.label, {}});
      break;
    case kind::terminate_requested:
      // Termination asks no one: straight to the exit event and clean-up.
      app.platform().quit(0);
      break;
    default:
      // Window facts (size, position, focus, scale, theme, file drags): to the hooks, which
      // turn them into the pages' window events.
      if (auto type = window_fact(e.type)) {
        run_event fact{*type, std::nullopt, e.label, {}};
        fact.size = e.size;
        fact.position = e.position;
        fact.scale_factor = e.scale_factor;
        fact.theme = e.theme;
        fact.paths = e.paths;
        dispatch(app, fact);
      }
      break;
  }
}

}  // namespace

void fatal(std::string_view message, std::string_view reason) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(message.size()), message.data(),
               static_cast<int>(reason.size()), reason.data());
  end_process(101);
}

command_set expect_valid_set(result<command_set> built) {
  if (!built) fatal("valid plugin", built.error().message);
  return std::move(*built);
}

result<int> run_application(builder b, context ctx, std::unique_ptr<platform::platform> native) {
  auto state = std::make_shared<app_state>();
  state->ctx = std::move(ctx);
  state->native = std::move(native);
  state->relaunch = std::move(b.relaunch);
  state->managed = std::move(state->ctx.managed);
  state->managed.merge(std::move(b.managed));
  app_handle app(state);
  auto& loop = app.platform();
  // Unique on the session's bus under the identifier, and the website data kept under it.
  loop.set_application_identifier(app.config().identifier);
  state->recovery = std::make_unique<page_recovery>(loop, app.config().product_name);

  // The default application menu, before any window exists; the menu set adopts it when it
  // is initialised. Menu activations reach the loop's handler below and are forwarded to the
  // command sets as menu events.
  if (auto installed = install_default_menu(app); !installed) {
    return fail("failed to install the application menu: " + installed.error().message);
  }
  if (!app.config().trusted_certificate_pem.empty()) {
    auto host = origin_host(app.config().origin);
    if (!host) return unexpected(host.error());
    if (auto trusted = loop.trust_certificate(*host, app.config().trusted_certificate_pem); !trusted) {
      return fail("failed to trust the test certificate: " + trusted.error().message);
    }
  }

  auto config_of = [&app](std::string_view name) -> const nlohmann::json& { return app.config().plugin_config(name); };
  // The built-in sets, each initialised as it is registered, then the channel set.
  for (auto& set : b.builtin_sets) {
    app.commands().add(std::move(set));
    if (auto done = app.commands().initialize(app, config_of); !done) return unexpected(done.error());
  }
  // The channel data queue is already stored (above); the process environment and the
  // file-access scopes need no storing here.
  if (b.channel_set) app.commands().add(std::move(*b.channel_set));
  // The application's sets; a name registered twice keeps the later registration.
  for (auto& set : b.sets) app.commands().add(std::move(set));
  if (auto done = app.commands().initialize(app, config_of); !done) return unexpected(done.error());

  // The bridge's preparer puts the page scripts (the command sets' and the global API's)
  // into every webview: the main window's here, and those of windows that pages create
  // later (read from the state, on the main thread).
  app.state()->webview_preparers = b.webview_preparers;
  loop_hooks hooks{std::move(b.setup), std::make_shared<first_load_hook>(std::move(b.after_first_load)),
                   std::move(b.webview_preparers)};

  int code = loop.run([&app, &hooks](const platform::loop_event& e) {
    try {
      handle_loop_event(app, e, hooks);
    } catch (const std::exception& ex) {
      app.state()->loop_fault = ex.what();
      app.platform().quit(101);
    }
  });

  if (state->loop_fault) {
    std::fprintf(stderr, "%s\n", state->loop_fault->c_str());
    end_process(101);
  }
  dispatch(app, {run_event::kind::exit, code, {}, {}});
  clean_up_before_exit(app);
  if (state->restart_on_exit.load()) {
    if (state->relaunch) state->relaunch(app);
    return 0;
  }
  return code;
}

namespace {

struct context_job {
  context_factory make;
  std::optional<result<context>> built;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<context_job*>(arg);
  try {
    job->built = job->make();
  } catch (...) {
    job->built.reset();
  }
  return nullptr;
}

}  // namespace

[[noreturn]] void run_with(builder b, std::unique_ptr<platform::platform> native, context_factory make) {
  context_job job{std::move(make), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, context_thread_stack);
  pthread_t thread;
  int started = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) fatal("unable to create thread with 8MiB stack", std::strerror(started));
  // Thread names are limited to 15 characters here: "generated orbel context creation"
  // is shortened to its first 15.
  pthread_setname_np(thread, "generated orbel");
  pthread_join(thread, nullptr);
  if (!job.built || !*job.built) {
    std::fputs("the generated Orbel `Context` panicked during creation\n", stderr);
    end_process(101);
  }
  auto code = run_application(std::move(b), std::move(**job.built), std::move(native));
  if (!code) fatal("error while running Korvandel desktop", code.error().message);
  end_process(*code);
}

}  // namespace korvandel::app
