#pragma once
// The notification-area icon: the program's icon, the tooltip "Zavel Remote", a menu with
// "Abrir Zavel Remote" and "Sair"; a left click shows the main window, the right button opens
// the menu.
#include "zr/base/result.hpp"
#include "zr/framework/app.hpp"
#include "zr/framework/tray.hpp"

namespace zr::shell {

framework::TrayConfig tray_config(framework::Icon icon);
framework::TrayHandlers tray_handlers();
// The icon is the configuration's default icon ("ícone padrão" when there is none); an error
// of the framework is returned as it is.
Status build_tray(const framework::AppHandle& app);

}  // namespace zr::shell
