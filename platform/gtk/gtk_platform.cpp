// The GTK 3 + WebKit2GTK 4.1 layer: the event loop is a GtkApplication's main loop, each
// window a GtkApplicationWindow holding one WebKitWebView, the menu a GMenu model whose
// actions carry the accelerators.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/capture_devices.hpp"
#include "platform/gtk/clipboard.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/opener.hpp"
#include "platform/gtk/scheme_requests.hpp"
#include "platform/gtk/spawn.hpp"
#include "platform/platform.hpp"

namespace korvandel::platform {
namespace {

GdkRGBA to_gdk(const rgba& c) { return {c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0}; }

std::string css_color(const rgba& c) {
  return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + "," +
         std::to_string(c.alpha / 255.0) + ")";
}

std::string error_text(GError* e) {
  std::string text = e ? e->message : "unknown error";
  if (e) g_error_free(e);
  return text;
}

std::string accel_text(const accelerator& a) {
  std::string text;
  if (a.command || a.control) text += "<Control>";
  if (a.shift) text += "<Shift>";
  if (a.option) text += "<Alt>";
  return text + a.key;
}

// An origin as WebKit reads it from a URL. Opaque origins (data:, about:blank) have none.
struct web_origin {
  std::string scheme, host;
  guint16 port = 0;
  friend bool operator==(const web_origin&, const web_origin&) = default;
};

struct security_origin_unref {
  void operator()(WebKitSecurityOrigin* origin) const { webkit_security_origin_unref(origin); }
};

std::optional<web_origin> origin_of(const char* uri) {
  if (!uri) return std::nullopt;
  std::unique_ptr<WebKitSecurityOrigin, security_origin_unref> origin(webkit_security_origin_new_for_uri(uri));
  if (!origin) return std::nullopt;
  const char* scheme = webkit_security_origin_get_protocol(origin.get());
  const char* host = webkit_security_origin_get_host(origin.get());
  if (!scheme || !host) return std::nullopt;
  return web_origin{scheme, host, webkit_security_origin_get_port(origin.get())};
}

class gtk_platform;

// A drag of files over a webview, as GTK reports it: the files are known only once the
// data has arrived, and a drop is preceded by a leave that must not be reported.
struct drag_state {
  bool active = false, entered = false, dropping = false;
  std::vector<std::string> paths;
  position at;
  guint leave_source = 0;
};

struct window_slot {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
  std::string webview_label;
  message_handler on_message;
  // The origin of the URL the webview was created with, and that of the document its top
  // frame shows (set when a load commits).
  std::optional<web_origin> own_origin, shown_origin;
  // Last reported geometry, physical pixels; unset until the window is first configured.
  bool configured = false;
  int width = 0, height = 0, x = 0, y = 0;
  int scale = 1;
  drag_state drag;
  std::optional<size> min_size;
  bool fullscreen = false;
  bool show_pending = false, focus = true;
  gtk_platform* owner = nullptr;
};

struct menu_action {
  std::string id;
  menu_role role = menu_role::none;
  gtk_platform* owner = nullptr;
};

class gtk_platform final : public platform {
 public:
  explicit gtk_platform(std::string resources)
      : main_thread_(std::this_thread::get_id()),
        resources_(std::move(resources)),
        scheme_requests_(std::make_unique<gtk::scheme_requests>(*this, [this](WebKitWebView* view) {
          for (const auto& [_, slot] : windows_) {
            if (slot->webview == view) return slot->webview_label;
          }
          return std::string();
        })) {}

  ~gtk_platform() override {
    // First: answers that come later from other threads then lead nowhere.
    scheme_requests_.reset();
    if (settings_) g_signal_handlers_disconnect_by_data(settings_, this);
    for (auto& [_, slot] : windows_) {
      if (slot->drag.leave_source) g_source_remove(slot->drag.leave_source);
    }
    if (app_) g_object_unref(app_);
    for (auto& [host, cert] : trusted_) g_object_unref(cert);
  }

  int run(event_handler handler) override {
    handler_ = std::move(handler);
    main_thread_ = std::this_thread::get_id();
    // No application id: the shell is not a D-Bus activatable single instance.
    app_ = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app_, "startup", G_CALLBACK(on_startup), this);
    g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
    guint term = g_unix_signal_add(SIGTERM, on_terminate_signal, this);
    guint interrupt = g_unix_signal_add(SIGINT, on_terminate_signal, this);
    accepting_.store(true);
    g_application_run(G_APPLICATION(app_), 0, nullptr);
    accepting_.store(false);
    g_source_remove(term);
    g_source_remove(interrupt);
    return exit_code_;
  }

  void quit(int code) override {
    exit_code_ = code;
    accepting_.store(false);
    if (app_) g_application_quit(G_APPLICATION(app_));
  }

  bool post(task work) override {
    if (!accepting_.load()) return false;
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<task*>(data))();
          return G_SOURCE_REMOVE;
        },
        new task(std::move(work)), [](gpointer data) { delete static_cast<task*>(data); });
    return true;
  }

  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }

  result<void> trust_certificate(const std::string& host, const std::string& pem) override {
    GError* e = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_pem(pem.c_str(), static_cast<gssize>(pem.size()), &e);
    if (!cert) return fail("the certificate is not valid PEM: " + error_text(e));
    trusted_.emplace_back(host, cert);
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), cert, host.c_str());
    return {};
  }

  result<void> create_window(const window_description& d) override {
    if (!app_) return fail("the event loop is not running");
    if (windows_.count(d.label)) return fail("a window with label `" + d.label + "` already exists");
    auto slot = std::make_unique<window_slot>();
    slot->label = d.label;
    slot->owner = this;
    slot->min_size = d.min_size;
    GtkWidget* widget = gtk_application_window_new(app_);
    auto* window = GTK_WINDOW(widget);
    slot->window = window;
    // The menu is the application's; it is not drawn inside the window.
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(widget), FALSE);
    gtk_window_set_title(window, d.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(d.inner_size.width), static_cast<int>(d.inner_size.height));
    if (d.min_size || d.max_size) {
      GdkGeometry geometry{};
      int hints = 0;
      if (d.min_size) {
        geometry.min_width = static_cast<int>(d.min_size->width);
        geometry.min_height = static_cast<int>(d.min_size->height);
        hints |= GDK_HINT_MIN_SIZE;
      }
      if (d.max_size) {
        geometry.max_width = static_cast<int>(d.max_size->width);
        geometry.max_height = static_cast<int>(d.max_size->height);
        hints |= GDK_HINT_MAX_SIZE;
      }
      gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    }
    gtk_window_set_resizable(window, d.resizable);
    gtk_window_set_deletable(window, d.closable);
    gtk_window_set_decorated(window, d.decorations);
    gtk_window_set_accept_focus(window, d.focusable);
    gtk_window_set_keep_above(window, d.always_on_top);
    gtk_window_set_keep_below(window, d.always_on_bottom);
    if (d.visible_on_all_workspaces) gtk_window_stick(window);
    if (d.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (d.initial_position) {
      gtk_window_move(window, static_cast<int>(d.initial_position->x), static_cast<int>(d.initial_position->y));
    }
    if (d.background_color) {
      std::string name = "korvandel-window-" + d.label;
      gtk_widget_set_name(widget, name.c_str());
      GtkCssProvider* css = gtk_css_provider_new();
      std::string rule = "window { background-color: " + css_color(*d.background_color) + "; }";
      gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
      gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                     GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      g_object_unref(css);
    }
    if (d.maximized) gtk_window_maximize(window);
    if (d.fullscreen) {
      gtk_window_fullscreen(window);
      slot->fullscreen = true;
    }
    g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), slot.get());
    g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), slot.get());
    g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state), slot.get());
    g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), slot.get());
    g_signal_connect(widget, "map-event", G_CALLBACK(on_map), slot.get());
    g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), slot.get());
    g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), slot.get());
    g_signal_connect(widget, "notify::scale-factor", G_CALLBACK(on_scale_factor), slot.get());
    slot->scale = gtk_widget_get_scale_factor(widget);
    watch_theme();
    slot->show_pending = d.visible;
    slot->focus = d.focus;
    // The window is shown together with its webview (created right after it), so that it
    // is mapped once, with its content; a window that gets no webview is shown when the
    // loop is idle.
    if (d.visible) {
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            auto* self = static_cast<gtk_platform*>(data);
            for (auto& [_, s] : self->windows_) self->show(*s);
            return G_SOURCE_REMOVE;
          },
          this, nullptr);
    }
    windows_.emplace(d.label, std::move(slot));
    return {};
  }

  void show(window_slot& slot) {
    if (!slot.show_pending) return;
    slot.show_pending = false;
    gtk_widget_show(GTK_WIDGET(slot.window));
    if (slot.focus) gtk_window_present(slot.window);
  }

  result<void> create_webview(const webview_description& d) override {
    auto found = windows_.find(d.window_label);
    if (found == windows_.end()) return fail("no window with label `" + d.window_label + "`");
    window_slot& slot = *found->second;
    if (slot.webview) return fail("window `" + d.window_label + "` already holds a webview");

    WebKitWebContext* context =
        d.store == data_store::ephemeral ? ephemeral_context() : webkit_web_context_get_default();
    prepare_context(context);
    for (const auto& scheme : d.schemes) scheme_requests_->add(context, scheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const auto& script : d.scripts) {
      WebKitUserScript* user_script = webkit_user_script_new(
          script.source.c_str(),
          script.main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user_script);
      webkit_user_script_unref(user_script);
    }

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_tabs_to_links(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (d.user_agent) webkit_settings_set_user_agent(settings, d.user_agent->c_str());
    if (gtk::capture_devices::mock_devices_in_use()) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "settings", settings, nullptr));
    g_object_unref(content);
    g_object_unref(settings);
    if (d.background_color) {
      GdkRGBA color = to_gdk(*d.background_color);
      webkit_web_view_set_background_color(view, &color);
    }
    if (slot.min_size) {
      gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(slot.min_size->width),
                                  static_cast<int>(slot.min_size->height));
    }
    // Camera and microphone are decided without a prompt; other requests get WebKit's answer.
    slot.own_origin = origin_of(d.url.c_str());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &slot);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), &slot);
    // The message channel's strings come from the web-process extension.
    slot.on_message = d.on_message;
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &slot);
    if (d.drag_drop) {
      g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &slot);
      g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), &slot);
      g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), &slot);
      g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &slot);
    }
    // No "create" handler: requests for new windows open nothing. The default file chooser
    // handler shows the system's open dialog.
    slot.webview = view;
    slot.webview_label = d.label;
    gtk_container_add(GTK_CONTAINER(slot.window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, d.url.c_str());
    gtk_widget_show(GTK_WIDGET(view));
    if (d.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
    show(slot);
    return {};
  }

  result<window_state> query_window(const std::string& label) const override {
    auto found = windows_.find(label);
    if (found == windows_.end()) return fail("window not found");
    GtkWindow* w = found->second->window;
    window_state s;
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(w, &width, &height);
    gtk_window_get_position(w, &x, &y);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    s.scale_factor = scale;
    s.inner_size = {double(width * scale), double(height * scale)};
    s.outer_size = s.inner_size;
    s.inner_position = s.outer_position = {double(x * scale), double(y * scale)};
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk, &frame);
      s.outer_size = {double(frame.width * scale), double(frame.height * scale)};
      s.outer_position = {double(frame.x * scale), double(frame.y * scale)};
      auto state = gdk_window_get_state(gdk);
      s.minimized = state & GDK_WINDOW_STATE_ICONIFIED;
      s.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
      s.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    }
    s.title = gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
    s.visible = gtk_widget_get_visible(GTK_WIDGET(w));
    s.focused = gtk_window_is_active(w);
    s.decorated = gtk_window_get_decorated(w);
    s.resizable = gtk_window_get_resizable(w);
    return s;
  }

  result<void> act_on_window(const std::string& label, window_action action) override {
    auto found = windows_.find(label);
    if (found == windows_.end()) return fail("window not found");
    window_slot& slot = *found->second;
    GtkWindow* w = slot.window;
    switch (action) {
      case window_action::show:
        gtk_widget_show(GTK_WIDGET(w));
        break;
      case window_action::hide:
        gtk_widget_hide(GTK_WIDGET(w));
        break;
      case window_action::focus:
        gtk_window_present(w);
        break;
      case window_action::minimize:
        gtk_window_iconify(w);
        break;
      case window_action::unminimize:
        gtk_window_deiconify(w);
        break;
      case window_action::maximize:
        gtk_window_maximize(w);
        break;
      case window_action::unmaximize:
        gtk_window_unmaximize(w);
        break;
      case window_action::enter_fullscreen:
        gtk_window_fullscreen(w);
        break;
      case window_action::leave_fullscreen:
        gtk_window_unfullscreen(w);
        break;
      case window_action::center:
        gtk_window_set_position(w, GTK_WIN_POS_CENTER_ALWAYS);
        break;
      case window_action::close:
        gtk_window_close(w);
        break;
      case window_action::destroy:
        gtk_widget_destroy(GTK_WIDGET(w));
        break;
    }
    return {};
  }

  result<void> set_window_title(const std::string& label, const std::string& title) override {
    auto found = windows_.find(label);
    if (found == windows_.end()) return fail("window not found");
    gtk_window_set_title(found->second->window, title.c_str());
    return {};
  }

  result<void> set_window_inner_size(const std::string& label, size logical) override {
    auto found = windows_.find(label);
    if (found == windows_.end()) return fail("window not found");
    gtk_window_resize(found->second->window, static_cast<int>(logical.width), static_cast<int>(logical.height));
    return {};
  }

  result<void> set_window_min_size(const std::string& label, std::optional<size> logical) override {
    auto found = windows_.find(label);
    if (found == windows_.end()) return fail("window not found");
    window_slot& slot = *found->second;
    slot.min_size = logical;
    int w = logical ? static_cast<int>(logical->width) : -1, h = logical ? static_cast<int>(logical->height) : -1;
    if (slot.webview) gtk_widget_set_size_request(GTK_WIDGET(slot.webview), w, h);
    GdkGeometry geometry{};
    geometry.min_width = w;
    geometry.min_height = h;
    gtk_window_set_geometry_hints(slot.window, nullptr, &geometry, logical ? GDK_HINT_MIN_SIZE : GdkWindowHints{});
    return {};
  }

  result<void> evaluate_script(const std::string& webview_label, const std::string& source) override {
    WebKitWebView* view = find_webview(webview_label);
    if (!view) return fail("webview not found");
    webkit_web_view_evaluate_javascript(view, source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
  }

  result<void> set_application_menu(const application_menu& menu) override {
    menu_ = menu;
    if (started_) install_menu();
    return {};
  }

  result<void> clear_clipboard() override { return gtk::clear_clipboard(); }
  result<std::optional<std::string>> read_clipboard_text() override { return gtk::read_clipboard_text(); }
  result<void> write_clipboard_text(const std::string& text) override { return gtk::write_clipboard_text(text); }
  result<void> write_clipboard_html(const std::string& html, const std::optional<std::string>& alt_text) override {
    return gtk::write_clipboard_html(html, alt_text);
  }
  result<std::optional<rgba_image>> read_clipboard_image() override { return gtk::read_clipboard_image(); }
  result<void> write_clipboard_image(const rgba_image& image) override { return gtk::write_clipboard_image(image); }

  result<void> show_notification(const notification& n) override {
    // Delivery is best effort: without a bus or a notification service nothing is shown,
    // and that is not the caller's failure.
    (void)gtk::notifications::deliver(n);
    return {};
  }
  result<void> open_with_default_application(const std::string& url_or_path) override {
    return gtk::open_in_default_application(url_or_path);
  }
  result<void> open_with_application(const std::string& application, const std::string& url_or_path) override {
    return gtk::open_with_application(application, url_or_path);
  }
  result<void> reveal_in_file_manager(const std::vector<std::string>& paths) override {
    return gtk::reveal_in_file_manager(paths);
  }
  result<void> run_privileged_shell_command(const std::string& command) override {
    return gtk::run_privileged_shell_command(command);
  }

 private:
  // ---- loop ----
  static void on_startup(GApplication*, gpointer self) {
    auto* p = static_cast<gtk_platform*>(self);
    p->started_ = true;
    p->install_menu();
  }

  static void on_activate(GApplication* app, gpointer self) {
    auto* p = static_cast<gtk_platform*>(self);
    if (p->activated_) return;  // a second activation creates nothing
    p->activated_ = true;
    // The application lives until the shell quits it, not until its last window goes.
    g_application_hold(app);
    p->emit({loop_event::kind::ready, {}});
  }

  static gboolean on_terminate_signal(gpointer self) {
    static_cast<gtk_platform*>(self)->emit({loop_event::kind::terminate_requested, {}});
    return G_SOURCE_CONTINUE;
  }

  void emit(const loop_event& e) {
    if (handler_) handler_(e);
  }

  // ---- windows ----
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    // The shell decides: it destroys the window or holds the close back.
    slot->owner->emit({loop_event::kind::close_requested, slot->label});
    return TRUE;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    gtk_platform* owner = slot->owner;
    if (slot->drag.leave_source) g_source_remove(slot->drag.leave_source);
    // The webview goes after the window; nothing it still says may reach the freed slot.
    if (slot->webview) g_signal_handlers_disconnect_by_data(slot->webview, slot);
    std::string label = slot->label;
    owner->windows_.erase(label);  // frees the slot
    owner->emit({loop_event::kind::window_destroyed, label});
  }

  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<window_slot*>(data)->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    return FALSE;
  }

  // ---- window events ----
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    int scale = gtk_widget_get_scale_factor(widget);
    int x = 0, y = 0;
    gtk_window_get_position(slot->window, &x, &y);
    int width = event->width * scale, height = event->height * scale;
    x *= scale;
    y *= scale;
    // A configuration before the window is shown places it; only later changes are reported.
    bool first = !slot->configured;
    slot->configured = true;
    bool resized = width != slot->width || height != slot->height;
    bool moved = x != slot->x || y != slot->y;
    slot->width = width;
    slot->height = height;
    slot->x = x;
    slot->y = y;
    if (first) return FALSE;
    std::string label = slot->label;
    gtk_platform* owner = slot->owner;
    if (resized) {
      loop_event e{loop_event::kind::resized, label};
      e.size = {double(width), double(height)};
      owner->emit(e);
    }
    if (moved && owner->windows_.count(label)) {
      loop_event e{loop_event::kind::moved, label};
      e.position = {double(x), double(y)};
      owner->emit(e);
    }
    return FALSE;
  }

  // The geometry the window is shown with is the base later changes are measured from.
  static gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    if (slot->configured) return FALSE;
    int scale = gtk_widget_get_scale_factor(widget);
    int width = 0, height = 0, x = 0, y = 0;
    gtk_window_get_size(slot->window, &width, &height);
    gtk_window_get_position(slot->window, &x, &y);
    slot->configured = true;
    slot->width = width * scale;
    slot->height = height * scale;
    slot->x = x * scale;
    slot->y = y * scale;
    return FALSE;
  }

  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    slot->owner->emit({loop_event::kind::focused, slot->label});
    return FALSE;
  }

  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    slot->owner->emit({loop_event::kind::blurred, slot->label});
    return FALSE;
  }

  static void on_scale_factor(GtkWidget* widget, GParamSpec*, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    int scale = gtk_widget_get_scale_factor(widget);
    if (scale == slot->scale) return;
    slot->scale = scale;
    int width = 0, height = 0;
    gtk_window_get_size(slot->window, &width, &height);
    loop_event e{loop_event::kind::scale_changed, slot->label};
    e.scale_factor = scale;
    e.size = {double(width * scale), double(height * scale)};
    slot->owner->emit(e);
  }

  // The theme is the desktop's (GtkSettings): dark when it prefers dark or its theme is a
  // dark variant.
  [[nodiscard]] appearance current_theme() const {
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings_, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    std::string theme = name ? name : "";
    g_free(name);
    bool dark = prefer_dark || theme.ends_with("-dark") || theme.ends_with("-Dark") || theme.ends_with(":dark");
    return dark ? appearance::dark : appearance::light;
  }

  void watch_theme() {
    if (settings_) return;
    settings_ = gtk_settings_get_default();
    if (!settings_) return;
    theme_ = current_theme();
    g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme_setting), this);
    g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(on_theme_setting), this);
  }

  static void on_theme_setting(GtkSettings*, GParamSpec*, gpointer data) {
    auto* self = static_cast<gtk_platform*>(data);
    appearance now = self->current_theme();
    if (now == self->theme_) return;
    self->theme_ = now;
    std::vector<std::string> labels;
    for (const auto& [label, _] : self->windows_) labels.push_back(label);
    for (const auto& label : labels) {
      loop_event e{loop_event::kind::theme_changed, label};
      e.theme = now;
      self->emit(e);
    }
  }

  // ---- message channel ----
  // The extension sends "ipc" with (text as bytes, URL of the frame that posted it).
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    const char* name = webkit_user_message_get_name(message);
    if (!name || std::string_view(name) != "ipc") return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ays)"))) return TRUE;
    GVariant* text = g_variant_get_child_value(parameters, 0);
    gsize length = 0;
    const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(text, &length, 1));
    std::string body(bytes ? bytes : "", bytes ? length : 0);
    g_variant_unref(text);
    const char* frame_url = nullptr;
    g_variant_get_child(parameters, 1, "&s", &frame_url);
    if (slot->on_message && frame_url) {
      // Copies: the handler may close the window and free the slot.
      message_handler handler = slot->on_message;
      std::string label = slot->webview_label;
      handler(label, std::move(body), frame_url);
    }
    return TRUE;
  }

  // ---- file drags over a webview ----
  static bool carries_files(GdkDragContext* context) {
    GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
      if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
    }
    return false;
  }

  static position physical(GtkWidget* widget, int x, int y) {
    int scale = gtk_widget_get_scale_factor(widget);
    return {double(x * scale), double(y * scale)};
  }

  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    if (!carries_files(context)) return FALSE;
    drag_state& drag = slot->drag;
    if (drag.leave_source) {
      g_source_remove(drag.leave_source);
      drag.leave_source = 0;
    }
    drag.active = true;
    drag.at = physical(widget, x, y);
    // Entering is reported when the file list arrives (the webview asks for it itself).
    if (drag.entered) {
      loop_event e{loop_event::kind::drag_moved, slot->label};
      e.position = drag.at;
      slot->owner->emit(e);
    }
    return FALSE;
  }

  static void on_drag_data(GtkWidget* widget, GdkDragContext*, int x, int y, GtkSelectionData* selection, guint, guint,
                           gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    drag_state& drag = slot->drag;
    if (!drag.active || drag.entered) return;
    gchar** uris = gtk_selection_data_get_uris(selection);
    drag.paths.clear();
    for (gchar** uri = uris; uri && *uri; ++uri) {
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        drag.paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
    drag.entered = true;
    if (!drag.dropping) drag.at = physical(widget, x, y);
    loop_event e{loop_event::kind::drag_entered, slot->label};
    e.paths = drag.paths;
    e.position = drag.at;
    gtk_platform* owner = slot->owner;
    std::optional<loop_event> dropped;
    if (drag.dropping) dropped = take_drop(*slot);  // the slot may be gone after the first emit
    owner->emit(e);
    if (dropped) owner->emit(*dropped);
  }

  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    if (!slot->drag.active || slot->drag.leave_source) return;
    // A drop starts with a leave; only a leave that no drop follows is reported.
    slot->drag.leave_source = g_idle_add(
        [](gpointer d) -> gboolean {
          auto* s = static_cast<window_slot*>(d);
          s->drag.leave_source = 0;
          if (s->drag.dropping) return G_SOURCE_REMOVE;
          bool entered = s->drag.entered;
          s->drag = {};
          if (entered) s->owner->emit({loop_event::kind::drag_left, s->label});
          return G_SOURCE_REMOVE;
        },
        slot);
  }

  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint, gpointer data) {
    auto* slot = static_cast<window_slot*>(data);
    if (!carries_files(context) || !slot->drag.active) return FALSE;
    slot->drag.dropping = true;
    slot->drag.at = physical(widget, x, y);
    // Without the file list yet, the drop is reported when it arrives.
    if (slot->drag.entered) {
      gtk_platform* owner = slot->owner;
      owner->emit(take_drop(*slot));
    }
    return FALSE;
  }

  static loop_event take_drop(window_slot& slot) {
    if (slot.drag.leave_source) g_source_remove(slot.drag.leave_source);
    loop_event e{loop_event::kind::drag_dropped, slot.label};
    e.paths = std::move(slot.drag.paths);
    e.position = slot.drag.at;
    slot.drag = {};
    return e;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED)
      static_cast<window_slot*>(data)->shown_origin = origin_of(webkit_web_view_get_uri(view));
  }

  // Camera and microphone go to the document in the top frame, and only while that document
  // is of the origin the webview was created for, decided by origin (scheme, host, port).
  // WebKit does not say which frame asks; a frame of another origin to which the page
  // delegates the permission asks in the top document's name, so the web-process extension
  // keeps every other frame from asking at all. The screen is never shared.
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
    if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;
    const auto* slot = static_cast<window_slot*>(data);
    const bool screen =
        webkit_user_media_permission_is_for_display_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
    if (!screen && slot->own_origin && slot->shown_origin == slot->own_origin) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }

  WebKitWebView* find_webview(const std::string& label) const {
    for (const auto& [_, slot] : windows_) {
      if (slot->webview && slot->webview_label == label) return slot->webview;
    }
    return nullptr;
  }

  window_slot* active_slot() {
    GtkWindow* active = app_ ? gtk_application_get_active_window(app_) : nullptr;
    for (auto& [_, slot] : windows_) {
      if (slot->window == active) return slot.get();
    }
    return windows_.empty() ? nullptr : windows_.begin()->second.get();
  }

  // ---- web contexts ----
  WebKitWebContext* ephemeral_context() {
    if (!ephemeral_) {
      ephemeral_ = webkit_web_context_new_ephemeral();
      for (auto& [host, cert] : trusted_) {
        webkit_web_context_allow_tls_certificate_for_host(ephemeral_, cert, host.c_str());
      }
    }
    return ephemeral_;
  }

  void prepare_context(WebKitWebContext* context) {
    if (prepared_.count(context)) return;
    prepared_[context] = true;
    // The message channel's web-process extension; set before the context starts a web process.
    if (!resources_.empty()) webkit_web_context_set_web_extensions_directory(context, resources_.c_str());
    // Downloads are not kept: every download the engine starts is cancelled at once.
    g_signal_connect(
        context, "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }),
        nullptr);
  }

  // ---- menu ----
  void install_menu() {
    if (!app_ || menu_.submenus.empty()) return;
    actions_.clear();
    GMenu* bar = g_menu_new();
    for (const auto& sub : menu_.submenus) g_menu_append_submenu(bar, sub.text.c_str(), G_MENU_MODEL(build_menu(sub)));
    gtk_application_set_menubar(app_, G_MENU_MODEL(bar));
    g_object_unref(bar);
  }

  // A submenu: separators become section boundaries, as GMenu models them.
  GMenu* build_menu(const menu_item& sub) {
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    auto flush = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
        g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
    };
    for (const auto& item : sub.children) {
      if (item.role == menu_role::separator) {
        flush();
      } else if (item.role == menu_role::submenu) {
        GMenu* child = build_menu(item);
        g_menu_append_submenu(section, item.text.c_str(), G_MENU_MODEL(child));
        g_object_unref(child);
      } else {
        std::string action = "item" + std::to_string(actions_.size());
        auto entry = std::make_unique<menu_action>(menu_action{item.id, item.role, this});
        GSimpleAction* simple = g_simple_action_new(action.c_str(), nullptr);
        g_simple_action_set_enabled(simple, item.enabled);
        g_signal_connect(simple, "activate", G_CALLBACK(on_menu_action), entry.get());
        g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(simple));
        g_object_unref(simple);
        std::string detailed = "app." + action;
        g_menu_append(section, item.text.c_str(), detailed.c_str());
        if (item.accel) {
          std::string accel = accel_text(*item.accel);
          const char* accels[] = {accel.c_str(), nullptr};
          gtk_application_set_accels_for_action(app_, detailed.c_str(), accels);
        }
        actions_.push_back(std::move(entry));
      }
    }
    flush();
    g_object_unref(section);
    return menu;
  }

  static void on_menu_action(GSimpleAction*, GVariant*, gpointer data) {
    auto* entry = static_cast<menu_action*>(data);
    gtk_platform* p = entry->owner;
    std::string id = entry->id;  // the handler below may rebuild the menu
    p->perform(entry->role);
    p->emit({loop_event::kind::menu_activated, id});
  }

  void perform(menu_role role) {
    window_slot* slot = active_slot();
    auto editing = [slot](const char* command) {
      if (slot && slot->webview) webkit_web_view_execute_editing_command(slot->webview, command);
    };
    switch (role) {
      case menu_role::about: {
        GtkWindow* parent = slot ? slot->window : nullptr;
        gtk_show_about_dialog(parent, "program-name", menu_.about.name.c_str(), "version", menu_.about.version.c_str(),
                              nullptr);
        break;
      }
      case menu_role::hide:
        for (auto& [_, s] : windows_) gtk_window_iconify(s->window);
        break;
      case menu_role::quit:
        emit({loop_event::kind::terminate_requested, {}});
        break;
      case menu_role::close_window:
        if (slot) gtk_window_close(slot->window);
        break;
      case menu_role::undo:
        editing(WEBKIT_EDITING_COMMAND_UNDO);
        break;
      case menu_role::redo:
        editing(WEBKIT_EDITING_COMMAND_REDO);
        break;
      case menu_role::cut:
        editing(WEBKIT_EDITING_COMMAND_CUT);
        break;
      case menu_role::copy:
        editing(WEBKIT_EDITING_COMMAND_COPY);
        break;
      case menu_role::paste:
        editing(WEBKIT_EDITING_COMMAND_PASTE);
        break;
      case menu_role::select_all:
        editing(WEBKIT_EDITING_COMMAND_SELECT_ALL);
        break;
      case menu_role::toggle_fullscreen:
        if (slot) slot->fullscreen ? gtk_window_unfullscreen(slot->window) : gtk_window_fullscreen(slot->window);
        break;
      case menu_role::minimize:
        if (slot) gtk_window_iconify(slot->window);
        break;
      case menu_role::zoom:
        if (slot)
          gtk_window_is_maximized(slot->window) ? gtk_window_unmaximize(slot->window)
                                                : gtk_window_maximize(slot->window);
        break;
      case menu_role::bring_all_to_front:
        for (auto& [_, s] : windows_) gtk_window_present(s->window);
        break;
      // The system services, hiding other applications and showing all have no
      // counterpart here: the items exist and do nothing visible.
      case menu_role::services:
      case menu_role::hide_others:
      case menu_role::show_all:
      case menu_role::none:
      case menu_role::separator:
      case menu_role::submenu:
        break;
    }
  }

  std::thread::id main_thread_;
  std::string resources_;
  GtkSettings* settings_ = nullptr;
  appearance theme_ = appearance::light;
  std::atomic<bool> accepting_{false};
  GtkApplication* app_ = nullptr;
  bool started_ = false, activated_ = false;
  event_handler handler_;
  int exit_code_ = 0;
  std::map<std::string, std::unique_ptr<window_slot>> windows_;
  std::vector<std::pair<std::string, GTlsCertificate*>> trusted_;
  WebKitWebContext* ephemeral_ = nullptr;
  std::map<WebKitWebContext*, bool> prepared_;
  std::unique_ptr<gtk::scheme_requests> scheme_requests_;
  application_menu menu_;
  std::vector<std::unique_ptr<menu_action>> actions_;
};

}  // namespace

std::unique_ptr<platform> make_native_platform(std::string resources_directory) {
  return std::make_unique<gtk_platform>(std::move(resources_directory));
}

std::unique_ptr<platform> make_native_platform() {
  // The executable is Contents/MacOS/<name>; the resources are in Contents/Resources.
  std::error_code failed;
  auto executable = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed) return make_native_platform(std::string{});
  return make_native_platform((executable.parent_path().parent_path() / "Resources").string());
}

}  // namespace korvandel::platform
