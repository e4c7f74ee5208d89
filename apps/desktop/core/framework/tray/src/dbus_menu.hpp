#pragma once
// The tray menu exported on the session bus with libdbusmenu, at the path the status-notifier
// item names in its Menu property. A host that shows the menu sends a "clicked" event for the
// chosen item; the menu handler gets that item's identifier.
#include <libdbusmenu-glib/dbusmenu-glib.h>

#include <memory>
#include <string>
#include <vector>

#include "glib_handles.hpp"
#include "tray_actions.hpp"

namespace zr::framework::tray {

inline constexpr const char* kMenuObjectPath = "/MenuBar";

// A dbusmenu label takes "_" as the mark of an access key; a plain text doubles it.
std::string dbusmenu_label(const std::string& text);

class DbusMenu {
 public:
  // Exports on the process's shared session-bus connection (libdbusmenu connects by itself).
  DbusMenu(const std::vector<TrayMenuItem>& items, std::shared_ptr<const TrayActions> actions);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

 private:
  struct Entry {
    std::shared_ptr<const TrayActions> actions;
    std::string id;
    GRef<DbusmenuMenuitem> item;
  };
  static void on_item_activated(DbusmenuMenuitem* item, guint timestamp, gpointer entry);

  GRef<DbusmenuMenuitem> root_;
  std::vector<std::unique_ptr<Entry>> entries_;
  GRef<DbusmenuServer> server_;
};

}  // namespace zr::framework::tray
