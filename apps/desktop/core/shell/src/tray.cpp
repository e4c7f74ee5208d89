#include "zr/shell/tray.hpp"

#include "zr/shell/commands/product.hpp"
#include "zr/shell/main_window.hpp"

namespace zr::shell {

framework::TrayConfig tray_config(framework::Icon icon) {
  framework::TrayConfig config;
  config.id = "zavel-remote";
  config.tooltip = std::string(kProductName);
  config.icon = std::move(icon);
  config.menu = {
      framework::TrayMenuItem{"abrir", "Abrir Zavel Remote", true, false},
      framework::TrayMenuItem{"", "", true, true},
      framework::TrayMenuItem{"sair", "Sair", true, false},
  };
  config.menu_on_left_click = false;
  return config;
}

framework::TrayHandlers tray_handlers() {
  framework::TrayHandlers handlers;
  handlers.on_menu = [](framework::AppHandle app, const std::string& item) {
    if (item == "sair") {
      app.exit(0);
    } else if (item == "abrir") {
      show_main_window(app);
    }
  };
  handlers.on_icon = [](framework::AppHandle app, const framework::TrayIconEvent& event) {
    using framework::TrayIconEvent;
    if (event.kind == TrayIconEvent::Kind::Click && event.button == TrayIconEvent::Button::Left &&
        event.state == TrayIconEvent::State::Released) {
      show_main_window(app);
    }
  };
  return handlers;
}

Status build_tray(const framework::AppHandle& app) {
  const auto& icon = app.context().default_icon;
  if (!icon) return fail("ícone padrão");
  return app.create_tray(tray_config(*icon), tray_handlers());
}

}  // namespace zr::shell
