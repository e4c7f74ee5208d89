#pragma once
// What every tray backend reports: a menu item chosen, an event on the icon. The handlers get
// the application handle; it is held weakly so that the tray, owned by the application's
// backend, does not keep the application alive, and events after the application went are
// dropped.
#include <memory>
#include <string>

#include "zr/framework/app.hpp"
#include "zr/framework/tray.hpp"

namespace zr::framework::tray {

class TrayActions {
 public:
  TrayActions(TrayHandlers handlers, const AppHandle& app) : handlers_(std::move(handlers)), core_(app.core()) {}

  // Main thread.
  void menu(const std::string& item_id) const;
  void icon(TrayIconEvent::Kind kind, TrayIconEvent::Button button, TrayIconEvent::State state) const;

 private:
  TrayHandlers handlers_;
  std::weak_ptr<AppCore> core_;
};

}  // namespace zr::framework::tray
