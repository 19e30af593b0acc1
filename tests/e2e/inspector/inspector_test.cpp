// The webview the GTK layer makes has WebKit's developer extras (the inspector in the
// page's context menu) exactly when the build asks for them: on in debug and demo builds,
// off in release-style builds (the test preset is one) and in the Debian package.
// Prints what it found and ends with 0 when it matches the build.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>

#include "platform/platform.hpp"

namespace {

WebKitWebView* find_webview(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next) found = find_webview(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

}  // namespace

int main() {
  using namespace korvandel::platform;
  auto p = make_native_platform(KORVANDEL_TEST_RESOURCES_DIR);
  std::optional<bool> extras;
  int code = p->run([&](const loop_event& e) {
    if (e.type != loop_event::kind::ready) return;
    window_description w;
    w.label = "main";
    w.title = "korvandel-inspector-test";
    w.inner_size = {400, 300};
    webview_description v;
    v.label = "main";
    v.window_label = "main";
    v.url = "about:blank";
    if (!p->create_window(w) || !p->create_webview(v)) {
      p->quit(2);
      return;
    }
    GList* windows = gtk_window_list_toplevels();
    for (GList* t = windows; t && !extras; t = t->next) {
      if (WebKitWebView* view = find_webview(GTK_WIDGET(t->data))) {
        extras = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)) != FALSE;
      }
    }
    g_list_free(windows);
    p->quit(extras ? 0 : 3);
  });
  if (code != 0) {
    std::fprintf(stderr, "no webview was made (%d)\n", code);
    return 1;
  }
  const bool wanted = KORVANDEL_INSPECTOR != 0;
  std::printf("developer extras %s, the build asks for them %s\n", *extras ? "on" : "off", wanted ? "on" : "off");
  return *extras == wanted ? 0 : 1;
}
