#pragma once
// The GTK 3 + WebKit2GTK 4.1 layer: the event loop is a GtkApplication's main loop, each
// window a GtkApplicationWindow holding one WebKitWebView, the menu a GMenu model whose
// actions carry the accelerators. Only the layer's own files include this header; the rest
// of the shell sees platform.hpp.
//
// The class is defined across files named after what they hold: event_loop.cpp,
// windows.cpp, window_actions.cpp, window_settings.cpp, window_pointer.cpp,
// window_events.cpp, displays.cpp, theme.cpp, webviews.cpp, webview_controls.cpp,
// web_contexts.cpp, media_permissions.cpp, message_channel.cpp, file_drags.cpp,
// page_loads.cpp, failure_page.cpp, application_menu.cpp, menu_roles.cpp, popup_menu.cpp
// and desktop_services.cpp (menu
// models are built by menu_model.hpp); gtk_platform.cpp holds its construction and teardown.
//
// A shown menu bar is drawn by each window above its webview. The window's
// content area (inner size and position) is the client area, bar included; the webview's
// place (query_webview) lies below the bar. Showing the bar grows the window by its height,
// so that the webview keeps the size the window was given.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/badge.hpp"
#include "platform/gtk/handles.hpp"
#include "platform/gtk/menu_model.hpp"
#include "platform/gtk/scheme_requests.hpp"
#include "platform/platform.hpp"

namespace korvandel::platform::gtk {

// An origin as WebKit reads it from a URL. Opaque origins (data:, about:blank) have none.
struct web_origin {
  std::string scheme, host;
  guint16 port = 0;
  friend bool operator==(const web_origin&, const web_origin&) = default;
};

std::optional<web_origin> origin_of(const char* uri);

class gtk_platform;

// A drag of files over a webview, as GTK reports it: the files are known only once the
// data has arrived, and a drop is preceded by a leave that must not be reported.
struct drag_state {
  bool active = false, entered = false, dropping = false;
  std::vector<std::string> paths;
  position at;
  guint leave_source = 0;
};

// The last button press on a window or its webview, kept while the button is held: moves
// and resizes that the page asks for start from it. Root coordinates, logical.
struct button_press {
  guint button = 0;
  int root_x = 0, root_y = 0;
  guint32 time = 0;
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
  std::optional<size> min_size, max_size;
  // What GTK does not report back: as the window was created and last set.
  bool enabled = true, always_on_top = false, closable = true, maximizable = true, minimizable = true;
  std::optional<appearance> theme;  // the window's own; absent: the desktop's
  object_ptr<GtkCssProvider> background;
  std::optional<button_press> press;
  // The pointer over the window: a CSS cursor name (empty: the default), or hidden.
  std::string cursor_name;
  bool cursor_hidden = false, cursor_grabbed = false;
  boxed_ptr<WebKitUserStyleSheet, webkit_user_style_sheet_unref> hidden_cursor_sheet;
  bool fullscreen = false;
  bool show_pending = false, focus = true;
  // The window's child: a vertical box holding the menu bar (while one is drawn) above the
  // webview. The bar's height in logical pixels; 0 without one.
  GtkWidget* content = nullptr;
  GtkWidget* bar = nullptr;
  int bar_height = 0;
  // The webview sits in an overlay whose other child, while shown, is the failure page that
  // stands in for the page (failure_page.cpp), painted in the webview's background colour.
  GtkWidget* overlay = nullptr;
  GtkWidget* failure = nullptr;
  failure_page failure_shown;
  gtk_platform* owner = nullptr;
};

class gtk_platform final : public platform {
 public:
  explicit gtk_platform(std::string resources);
  ~gtk_platform() override;
  gtk_platform(const gtk_platform&) = delete;
  gtk_platform& operator=(const gtk_platform&) = delete;

  // event_loop.cpp
  int run(event_handler handler) override;
  void quit(int code) override;
  bool post(task work) override;
  bool post_later(std::chrono::milliseconds delay, task work) override;
  bool is_main_thread() const override;
  bool post_script(const std::string& label, std::string source, task on_failure) override;

  // web_contexts.cpp
  result<void> trust_certificate(const std::string& host, const std::string& pem) override;
  void set_application_identifier(const std::string& identifier) override;

  // windows.cpp
  result<void> create_window(const window_description& d) override;
  result<window_state> query_window(const std::string& label) const override;

  // window_actions.cpp
  result<void> act_on_window(const std::string& label, window_action action) override;
  result<void> start_resize_dragging(const std::string& label, resize_edge edge) override;
  result<void> request_user_attention(const std::string& label, std::optional<attention> kind) override;

  // window_settings.cpp
  result<void> set_window_title(const std::string& label, const std::string& title) override;
  result<void> set_window_inner_size(const std::string& label, size logical) override;
  result<void> set_window_min_size(const std::string& label, std::optional<size> logical) override;
  result<void> set_window_max_size(const std::string& label, std::optional<size> logical) override;
  result<void> set_window_position(const std::string& label, position logical) override;
  result<void> set_window_flag(const std::string& label, window_flag flag, bool on) override;
  result<void> set_window_background_color(const std::string& label, std::optional<rgba> color) override;
  result<void> set_window_icon(const std::string& label, const std::optional<rgba_image>& icon) override;

  // window_pointer.cpp
  result<void> set_cursor_icon(const std::string& label, const std::string& css_name) override;
  result<void> set_cursor_position(const std::string& label, position logical) override;

  // displays.cpp
  result<std::vector<monitor>> monitors() const override;
  result<std::optional<monitor>> window_monitor(const std::string& label) const override;
  result<position> cursor_position() const override;

  // theme.cpp
  result<void> set_window_theme(const std::string& label, std::optional<appearance> theme) override;

  // webviews.cpp
  result<void> create_webview(const webview_description& d) override;
  result<void> evaluate_script(const std::string& webview_label, const std::string& source) override;
  result<void> answer_message(const std::string& webview_label, std::uint32_t callback, std::string json) override;

  // webview_controls.cpp
  result<webview_state> query_webview(const std::string& label) const override;
  result<void> act_on_webview(const std::string& label, webview_action action) override;
  result<void> set_webview_zoom(const std::string& label, double factor) override;
  result<void> set_webview_background_color(const std::string& label, std::optional<rgba> color) override;

  // page_loads.cpp
  result<void> load_webview_url(const std::string& label, const std::string& url) override;

  // failure_page.cpp
  result<void> show_failure_page(const std::string& label, const std::optional<failure_page>& page) override;

  // application_menu.cpp
  result<void> set_application_menu(const application_menu& menu) override;

  // popup_menu.cpp
  result<void> popup_menu(const std::string& window_label, const std::vector<menu_item>& items,
                          std::optional<position> at) override;

  // desktop_services.cpp
  result<void> clear_clipboard() override;
  result<std::optional<std::string>> read_clipboard_text() override;
  result<void> write_clipboard_text(const std::string& text) override;
  result<void> write_clipboard_html(const std::string& html, const std::optional<std::string>& alt_text) override;
  result<std::optional<rgba_image>> read_clipboard_image() override;
  result<void> write_clipboard_image(const rgba_image& image) override;
  result<void> show_notification(const notification& n) override;
  result<void> open_with_default_application(const std::string& url_or_path) override;
  result<void> open_with_application(const std::string& application, const std::string& url_or_path) override;
  result<void> reveal_in_file_manager(const std::vector<std::string>& paths) override;
  result<void> run_privileged_shell_command(const std::string& command) override;
  result<void> set_badge_count(const std::string& app_identifier, std::optional<std::int64_t> count) override;

 private:
  // event_loop.cpp
  static void on_startup(GApplication*, gpointer self);
  static void on_activate(GApplication* app, gpointer self);
  static gboolean on_terminate_signal(gpointer self);
  void emit(const loop_event& e);

  // windows.cpp
  void show(window_slot& slot);
  window_slot* active_slot();
  window_slot* find_window(const std::string& label);
  const window_slot* find_window(const std::string& label) const;
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data);

  // window_events.cpp
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data);
  static gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer data);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer data);
  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer data);
  static void on_scale_factor(GtkWidget* widget, GParamSpec*, gpointer data);

  // window_actions.cpp
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* event, gpointer data);

  // window_settings.cpp
  static void apply_size_hints(window_slot& slot);
  static void apply_window_functions(window_slot& slot);
  static void apply_enabled(window_slot& slot);
  static void apply_background(window_slot& slot, std::optional<rgba> color);

  // window_pointer.cpp
  static void apply_cursor(window_slot& slot);
  static void on_realize(GtkWidget*, gpointer data);
  static result<void> grab_cursor(window_slot& slot, bool on);

  // theme.cpp
  [[nodiscard]] appearance current_theme() const;
  void apply_theme_preference(std::optional<appearance> latest);
  void watch_theme();
  static void on_theme_setting(GtkSettings*, GParamSpec*, gpointer data);

  // webviews.cpp
  WebKitWebView* find_webview(const std::string& label) const;
  window_slot* find_webview_slot(const std::string& label) const;

  // web_contexts.cpp
  WebKitWebContext* persistent_context();
  WebKitWebContext* ephemeral_context();
  void prepare_context(WebKitWebContext* context);

  // media_permissions.cpp
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data);

  // page_loads.cpp
  void watch_pages(WebKitWebView* view, window_slot& slot);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  void watch_network();
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data);
  static gboolean on_tls_failed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags flags,
                                gpointer data);
  static void on_process_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data);
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self);

  // failure_page.cpp
  static void on_try_again(GtkButton*, gpointer data);

  // message_channel.cpp
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data);

  // file_drags.cpp
  static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, int x, int y, guint, gpointer data);
  static void on_drag_data(GtkWidget* widget, GdkDragContext*, int x, int y, GtkSelectionData* selection, guint, guint,
                           gpointer data);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data);
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, int x, int y, guint, gpointer data);

  // application_menu.cpp
  void install_menu();
  void forget_menu();
  void install_when_idle();
  void apply_menu_bar(window_slot& slot);
  static void on_menu_bar_allocated(GtkWidget* bar, GdkRectangle* allocation, gpointer self);
  static void on_menu_action(GSimpleAction*, GVariant*, gpointer data);

  // menu_roles.cpp
  void perform(const menu_action& item);

  // popup_menu.cpp
  void drop_popup();

  std::thread::id main_thread_;
  std::string resources_;
  GtkSettings* settings_ = nullptr;
  appearance theme_ = appearance::light;
  // The desktop's dark-theme preference, kept while windows of their own theme override it.
  std::optional<bool> desktop_prefers_dark_;
  std::unique_ptr<launcher_badge> badge_;
  std::atomic<bool> accepting_{false};
  // Scripts queued by post_script that have not run yet, while nothing else has been posted
  // after them: a script for the same webview joins them (event_loop.cpp).
  struct script_batch;
  std::mutex batch_mutex_;
  script_batch* open_batch_ = nullptr;
  object_ptr<GtkApplication> app_;
  bool started_ = false, activated_ = false;
  event_handler handler_;
  int exit_code_ = 0;
  std::map<std::string, std::unique_ptr<window_slot>> windows_;
  std::vector<std::pair<std::string, object_ptr<GTlsCertificate>>> trusted_;
  // The application's identifier: its name on the session bus and the folder of its
  // website data. The persistent context keeps cookies and storage there (the engine's
  // default context when no identifier was given).
  std::string identifier_;
  WebKitWebContext* persistent_ = nullptr;
  WebKitWebContext* ephemeral_ = nullptr;
  gulong network_watch_ = 0;
  std::map<WebKitWebContext*, bool> prepared_;
  std::unique_ptr<scheme_requests> scheme_requests_;
  // The menu bar as last installed, and the actions it put into the application's map
  // (detailed names). Each install names its actions afresh.
  application_menu menu_;
  object_ptr<GMenu> menu_bar_;  // none while the menu has no submenu
  object_ptr<GtkCssProvider> menu_bar_style_;  // the bar's own background, made once
  std::vector<std::string> menu_actions_;
  unsigned menu_generation_ = 0;
  // An install asked for while an item is being activated waits for the activation to end.
  bool install_pending_ = false;
  guint menu_install_ = 0;
  int activating_ = 0;
  // The last popup menu, attached to its window.
  object_ptr<GtkWidget> popup_;
};

}  // namespace korvandel::platform::gtk
