/*
 * Copies tightly packed RGBA pixels into a newly allocated GdkPixbuf, which then shares no memory
 * with its source.
 */
#include "platform/gtk/images.hpp"

#include <cstring>

namespace korvandel::platform::gtk {

result<object_ptr<GdkPixbuf>> pixbuf_of(const rgba_image& image) {
  // Keeps both casts to int below in range, and a row's width * 4 bytes too; a 2 by 3 image must
  // bring exactly 24 bytes.
  if (image.width == 0 || image.height == 0 || image.width > G_MAXINT / 4 || image.height > G_MAXINT ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return fail("the image's size does not match its pixels");
  }
  object_ptr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width), static_cast<int>(image.height)));
  if (!pixbuf) return fail("there is not enough memory for the image");
  guchar* target = gdk_pixbuf_get_pixels(pixbuf.get());
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  // Row by row, since the pixbuf sets its own stride, which may exceed row_bytes.
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(target + y * stride, image.pixels.data() + y * row_bytes, row_bytes);
  }
  return pixbuf;
}

}  // namespace korvandel::platform::gtk
