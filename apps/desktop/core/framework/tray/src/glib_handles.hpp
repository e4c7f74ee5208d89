#pragma once
// The GLib holders the tray uses, and an owned GTK widget destroyed when it goes.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "zr/framework/glib_ptr.hpp"

namespace zr::framework::tray {

using glib::adopt;
using glib::GErrorPtr;
using glib::GRef;
using glib::GVariantPtr;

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
