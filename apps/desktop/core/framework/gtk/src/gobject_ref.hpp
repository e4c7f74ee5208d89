#pragma once
// The GLib holders the backend uses, and a signal connection that disconnects when it goes.
#include <glib-object.h>

#include "zr/framework/glib_ptr.hpp"

namespace zr::framework::gtk {

using glib::adopt;
using glib::GBytesPtr;
using glib::GCharPtr;
using glib::GErrorPtr;
using glib::GRef;
using glib::retain;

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
