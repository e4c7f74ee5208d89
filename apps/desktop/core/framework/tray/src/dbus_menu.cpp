#include "dbus_menu.hpp"

namespace zr::framework::tray {

std::string dbusmenu_label(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

DbusMenu::DbusMenu(const std::vector<TrayMenuItem>& items, std::shared_ptr<const TrayActions> actions)
    : root_(dbusmenu_menuitem_new()) {
  for (const TrayMenuItem& spec : items) {
    GRef<DbusmenuMenuitem> item(dbusmenu_menuitem_new());
    if (spec.separator) {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item.get(), DBUSMENU_MENUITEM_PROP_LABEL, dbusmenu_label(spec.text).c_str());
      dbusmenu_menuitem_property_set_bool(item.get(), DBUSMENU_MENUITEM_PROP_ENABLED, spec.enabled);
    }
    dbusmenu_menuitem_child_append(root_.get(), item.get());
    if (!spec.separator) {
      auto entry = std::make_unique<Entry>(Entry{actions, spec.id, std::move(item)});
      g_signal_connect(entry->item.get(), DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
                       entry.get());
      entries_.push_back(std::move(entry));
    }
  }
  server_.reset(dbusmenu_server_new(kMenuObjectPath));
  dbusmenu_server_set_root(server_.get(), root_.get());
}

DbusMenu::~DbusMenu() {
  // The library may keep items alive a little longer (queued layout updates): no late click may
  // reach an entry that is gone.
  for (const auto& entry : entries_) g_signal_handlers_disconnect_by_data(entry->item.get(), entry.get());
  server_.reset();
}

void DbusMenu::on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
  // A host should not send clicks on a greyed-out item; one that does is ignored.
  if (!dbusmenu_menuitem_property_get_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED)) return;
  const auto* entry = static_cast<const Entry*>(data);
  entry->actions->menu(entry->id);
}

}  // namespace zr::framework::tray
