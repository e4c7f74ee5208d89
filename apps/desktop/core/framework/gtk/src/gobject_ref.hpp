#pragma once
// Owning pointers for the GLib, GTK and WebKit objects the backend holds: each releases its
// reference with the library's own free function when it goes.
#include <memory>

#include <glib-object.h>
#include <glib.h>

namespace zr::framework::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// One strong reference to a GObject (a web view, a context, a pixbuf, ...).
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

// A connected signal handler, disconnected when the holder goes (unless the object went first).
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {
    g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    if (this != &other) {
      disconnect();
      instance_ = other.instance_;
      id_ = other.id_;
      if (instance_) {
        g_object_remove_weak_pointer(G_OBJECT(instance_), &other.instance_);
        g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
      }
      other.instance_ = nullptr;
      other.id_ = 0;
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (instance_) {
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
      if (id_ != 0) g_signal_handler_disconnect(instance_, id_);
    }
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace zr::framework::gtk
