/*
 * Hands a chosen menu item or an icon event to the handler set for it, or drops it when that
 * handler is empty or the application is gone.
 */
#include "tray_actions.hpp"

namespace zr::framework::tray {

void TrayActions::menu(const std::string& item_id) const {
  if (!handlers_.on_menu || core_.expired()) return;
  handlers_.on_menu(AppHandle(core_.lock()), item_id);
}

void TrayActions::icon(TrayIconEvent::Kind kind, TrayIconEvent::Button button, TrayIconEvent::State state) const {
  if (!handlers_.on_icon || core_.expired()) return;
  handlers_.on_icon(AppHandle(core_.lock()), TrayIconEvent{kind, button, state});
}

}  // namespace zr::framework::tray
