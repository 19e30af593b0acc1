// The floor for the start-up benchmark: the least a WebKit2GTK program does to show a page
// in a 1280 x 860 window, with the same test certificate pinned for the origin's host.
// Usage: startup_floor URL HOST PEM-FILE
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_get_default();
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_file(argv[3], &error);
  if (!cert) return 3;
  webkit_web_context_allow_tls_certificate_for_host(context, cert, argv[2]);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  g_object_unref(cert);
  return 0;
}
