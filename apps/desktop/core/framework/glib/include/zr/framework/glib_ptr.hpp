#pragma once
// Owning pointers for the GLib objects the backends and the tray hold: each releases its object
// with the library's own function when it goes.
#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace zr::framework::glib {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// One strong reference to a GObject (a web view, a context, a pixbuf, a bus connection, ...).
template <typename T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a `_new` result, "transfer full").
template <typename T>
GRef<T> adopt(T* object) {
  return GRef<T>(object);
}
// Adds a reference of our own to an object someone else owns ("transfer none"); floating
// references (fresh GTK widgets) are sunk so the widget is ours until we let it go.
template <typename T>
GRef<T> retain(T* object) {
  return GRef<T>(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
}

struct GFreeDeleter {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

struct GVariantDeleter {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

}  // namespace zr::framework::glib
