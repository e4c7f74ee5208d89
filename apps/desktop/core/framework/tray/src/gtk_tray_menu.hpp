#pragma once
// The tray menu as a GTK pop-up menu: shown by the status icon on the right button, and by the
// status-notifier item when a host asks the item itself for its context menu.
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "glib_handles.hpp"
#include "tray_actions.hpp"

namespace zr::framework::tray {

class GtkTrayMenu {
 public:
  // Needs GTK with a display.
  GtkTrayMenu(const std::vector<TrayMenuItem>& items, std::shared_ptr<const TrayActions> actions);
  ~GtkTrayMenu();
  GtkTrayMenu(const GtkTrayMenu&) = delete;
  GtkTrayMenu& operator=(const GtkTrayMenu&) = delete;

  // At the pointer; `trigger` is the button event that asked for it, when there is one.
  void popup(const GdkEvent* trigger);
  GtkWidget* widget() const { return menu_.get(); }

 private:
  struct Entry {
    std::shared_ptr<const TrayActions> actions;
    std::string id;
    GtkWidget* item;  // owned by the menu
  };
  static void on_activate(GtkMenuItem* item, gpointer entry);

  OwnedWidget menu_;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace zr::framework::tray
