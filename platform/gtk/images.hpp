#pragma once
// Images between the shell's form (rgba_image) and GdkPixbuf.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gtk/handles.hpp"
#include "platform/platform.hpp"

namespace korvandel::platform::gtk {

// A pixbuf with an alpha channel holding `image`; fails when its size does not match its
// pixels.
result<object_ptr<GdkPixbuf>> pixbuf_of(const rgba_image& image);

}  // namespace korvandel::platform::gtk
