#pragma once
// Owning handles for the GLib, GIO and GTK objects the tray keeps: each releases its object with
// the library's own function when it goes.
#include <glib-object.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

namespace zr::framework::tray {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const {
    if (error) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GVariantUnref {
  void operator()(GVariant* value) const {
    if (value) g_variant_unref(value);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// A widget we own outright (a menu that is not inside any window): destroyed, then released.
struct WidgetDestroy {
  void operator()(GtkWidget* widget) const {
    if (!widget) return;
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  }
};
using OwnedWidget = std::unique_ptr<GtkWidget, WidgetDestroy>;

inline std::string error_text(const GError* error) { return error ? error->message : "erro desconhecido"; }

}  // namespace zr::framework::tray
