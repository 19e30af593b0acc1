#pragma once
// Owning pointers for the GLib things the layer holds: each releases its object the way
// GLib wants it released. Use these rather than a deleter of one's own.
#include <glib-object.h>

#include <memory>

namespace korvandel::platform::gtk {

struct object_unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct variant_unref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct bytes_unref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct error_free {
  void operator()(GError* error) const { g_error_free(error); }
};
struct string_free {
  void operator()(gchar* text) const { g_free(text); }
};
struct strv_free {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};

template <class T>
using object_ptr = std::unique_ptr<T, object_unref>;
using variant_ptr = std::unique_ptr<GVariant, variant_unref>;
using bytes_ptr = std::unique_ptr<GBytes, bytes_unref>;
using error_ptr = std::unique_ptr<GError, error_free>;
using string_ptr = std::unique_ptr<gchar, string_free>;
using strv_ptr = std::unique_ptr<gchar*, strv_free>;

// A reference-counted boxed type of GTK or WebKit, released by its own unref function,
// e.g. boxed_ptr<WebKitUserScript, webkit_user_script_unref>.
template <auto release>
struct release_with {
  template <class T>
  void operator()(T* boxed) const {
    release(boxed);
  }
};
template <class T, auto release>
using boxed_ptr = std::unique_ptr<T, release_with<release>>;

}  // namespace korvandel::platform::gtk
