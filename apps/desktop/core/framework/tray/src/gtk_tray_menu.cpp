/*
 * Builds a GTK menu from the configured items and passes the identifier of a chosen item to the
 * shared actions. The constructor makes a heap entry for each item that is not a separator and
 * gives GTK its address as signal data. That address stays the same while the vector grows, and
 * must stay valid until the destructor has disconnected the handler.
 */
#include "gtk_tray_menu.hpp"

namespace zr::framework::tray {

GtkTrayMenu::GtkTrayMenu(const std::vector<TrayMenuItem>& items, std::shared_ptr<const TrayActions> actions)
    : menu_(GTK_WIDGET(g_object_ref_sink(gtk_menu_new()))) {
  for (const TrayMenuItem& spec : items) {
    GtkWidget* item = spec.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(spec.text.c_str());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item);
    if (spec.separator) continue;
    gtk_widget_set_sensitive(item, spec.enabled);
    auto entry = std::make_unique<Entry>(Entry{actions, spec.id, item});
    g_signal_connect(item, "activate", G_CALLBACK(on_activate), entry.get());
    entries_.push_back(std::move(entry));
  }
  gtk_widget_show_all(menu_.get());
}

GtkTrayMenu::~GtkTrayMenu() {
  // The entries are freed before menu_, which is declared first, so a signal raised while the menu
  // is destroyed would otherwise reach a freed entry.
  for (const auto& entry : entries_) g_signal_handlers_disconnect_by_data(entry->item, entry.get());
}

void GtkTrayMenu::popup(const GdkEvent* trigger) {
  if (trigger) {
    gtk_menu_popup_at_pointer(GTK_MENU(menu_.get()), trigger);
    return;
  }
  // Asked over D-Bus, there is no button event to anchor to: the older call places the menu at
  // the pointer without one.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_popup(GTK_MENU(menu_.get()), nullptr, nullptr, nullptr, nullptr, 0, GDK_CURRENT_TIME);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void GtkTrayMenu::on_activate(GtkMenuItem*, gpointer data) {
  const auto* entry = static_cast<const Entry*>(data);
  entry->actions->menu(entry->id);
}

}  // namespace zr::framework::tray
