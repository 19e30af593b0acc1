// The clipboard is X11's CLIPBOARD selection (or the compositor's on Wayland). Writing makes
// this process its owner and then asks the desktop's clipboard manager, where there is one,
// to keep the contents once the process has ended. Reading waits for the owner's answer in
// a nested main loop, so the loop keeps serving other sources (and the clipboard itself,
// when this process is the owner) while it waits.
#include "platform/gtk/clipboard.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "platform/gtk/handles.hpp"
#include "platform/gtk/images.hpp"
#include "platform/gtk/seat.hpp"

namespace korvandel::platform::gtk {
namespace {

result<GtkClipboard*> board() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("there is no display, so no clipboard");
  // The compositor's clipboard belongs to a seat: without one there is nothing to own or read.
  if (!seat_of(display)) return fail("the session has no seat, so no clipboard");
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return fail("the display has no CLIPBOARD selection");
  return clipboard;
}

// Lets a clipboard manager take over what this process has put on the clipboard.
void keep(GtkClipboard* clipboard) {
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  gtk_clipboard_store(clipboard);
}

struct html_contents {
  std::string html;
  std::optional<std::string> alt_text;
};

enum target_info : guint { html_target = 1, text_target = 2 };

void provide_html(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto* contents = static_cast<const html_contents*>(data);
  if (info == html_target) {
    gtk_selection_data_set(selection, gdk_atom_intern_static_string("text/html"), 8,
                           reinterpret_cast<const guchar*>(contents->html.data()),
                           static_cast<gint>(contents->html.size()));
  } else if (info == text_target && contents->alt_text) {
    gtk_selection_data_set_text(selection, contents->alt_text->data(), static_cast<gint>(contents->alt_text->size()));
  }
}

void provide_nothing(GtkClipboard*, GtkSelectionData*, guint, gpointer) {}

}  // namespace

result<void> clear_clipboard() {
  auto clipboard = board();
  if (!clipboard) return unexpected(clipboard.error());
  // Owning the selection with no targets empties it for every reader; gtk_clipboard_clear()
  // would only drop contents that this process owns.
  static const GtkTargetEntry none[] = {{const_cast<gchar*>("TARGETS"), 0, 0}};
  if (!gtk_clipboard_set_with_data(*clipboard, none, 0, provide_nothing, nullptr, nullptr)) {
    return fail("the clipboard could not be taken over");
  }
  return {};
}

result<std::optional<std::string>> read_clipboard_text() {
  auto clipboard = board();
  if (!clipboard) return unexpected(clipboard.error());
  string_ptr text(gtk_clipboard_wait_for_text(*clipboard));
  if (!text) return std::optional<std::string>{};
  return std::optional<std::string>{std::string(text.get())};
}

result<void> write_clipboard_text(const std::string& text) {
  auto clipboard = board();
  if (!clipboard) return unexpected(clipboard.error());
  gtk_clipboard_set_text(*clipboard, text.data(), static_cast<gint>(text.size()));
  keep(*clipboard);
  return {};
}

result<void> write_clipboard_html(const std::string& html, const std::optional<std::string>& alt_text) {
  auto clipboard = board();
  if (!clipboard) return unexpected(clipboard.error());
  gint count = 0;
  GtkTargetEntry* targets = nullptr;
  {
    boxed_ptr<GtkTargetList, gtk_target_list_unref> list(gtk_target_list_new(nullptr, 0));
    gtk_target_list_add(list.get(), gdk_atom_intern_static_string("text/html"), 0, html_target);
    if (alt_text) gtk_target_list_add_text_targets(list.get(), text_target);
    targets = gtk_target_table_new_from_list(list.get(), &count);
  }
  auto* contents = new html_contents{html, alt_text};
  gboolean owned = gtk_clipboard_set_with_data(
      *clipboard, targets, static_cast<guint>(count), provide_html,
      [](GtkClipboard*, gpointer data) { delete static_cast<html_contents*>(data); }, contents);
  gtk_target_table_free(targets, count);
  if (!owned) {
    delete contents;
    return fail("the clipboard could not be taken over");
  }
  keep(*clipboard);
  return {};
}

result<std::optional<rgba_image>> read_clipboard_image() {
  auto clipboard = board();
  if (!clipboard) return unexpected(clipboard.error());
  GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(*clipboard);
  if (!pixbuf) return std::optional<rgba_image>{};
  object_ptr<GdkPixbuf> owner(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      (channels != 3 && channels != 4)) {
    return fail("the clipboard's image is in a pixel format that cannot be converted");
  }
  rgba_image image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  image.pixels.resize(std::size_t{image.width} * image.height * 4);
  const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  std::uint8_t* out = image.pixels.data();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const guchar* row = source + y * stride;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const guchar* pixel = row + std::size_t{x} * static_cast<std::size_t>(channels);
      *out++ = pixel[0];
      *out++ = pixel[1];
      *out++ = pixel[2];
      *out++ = channels == 4 ? pixel[3] : 255;
    }
  }
  return std::optional<rgba_image>{std::move(image)};
}

result<void> write_clipboard_image(const rgba_image& image) {
  auto pixbuf = pixbuf_of(image);
  if (!pixbuf) return unexpected(pixbuf.error());
  auto clipboard = board();
  if (!clipboard) return unexpected(clipboard.error());
  gtk_clipboard_set_image(*clipboard, pixbuf->get());
  keep(*clipboard);
  return {};
}

}  // namespace korvandel::platform::gtk
