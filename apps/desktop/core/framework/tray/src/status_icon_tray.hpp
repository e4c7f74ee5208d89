#pragma once
// The stand-in while no status-notifier watcher runs: a GTK status icon, which docks into an
// XEmbed notification area. A left-button release is the click; the right button pops up the
// menu (so does a left click when the menu is set to open on it).
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "glib_handles.hpp"
#include "gtk_tray_menu.hpp"
#include "tray_actions.hpp"

namespace zr::framework::tray {

class StatusIconTray {
 public:
  // Needs GTK with a display; `menu` must outlive the icon. `embedded_changed` runs each time a
  // tray takes the icon in or lets it go.
  StatusIconTray(const TrayConfig& config, std::shared_ptr<const TrayActions> actions, GtkTrayMenu& menu,
                 std::function<void()> embedded_changed = {});
  ~StatusIconTray();
  StatusIconTray(const StatusIconTray&) = delete;
  StatusIconTray& operator=(const StatusIconTray&) = delete;

  GtkStatusIcon* status_icon() const { return icon_.get(); }
  // Whether a tray shows the icon: without one the icon exists but is on no screen.
  bool embedded() const;

 private:
  static gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static gboolean on_button_release(GtkStatusIcon*, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon*, guint button, guint time, gpointer self);
  static void on_embedded(GtkStatusIcon*, GParamSpec*, gpointer self);

  std::shared_ptr<const TrayActions> actions_;
  GtkTrayMenu& menu_;
  bool menu_on_left_click_;
  std::function<void()> embedded_changed_;
  GRef<GtkStatusIcon> icon_;
};

// The icon's pixels as a pixbuf (straight alpha, as GDK wants it).
GRef<GdkPixbuf> icon_pixbuf(const Icon& icon);

}  // namespace zr::framework::tray
