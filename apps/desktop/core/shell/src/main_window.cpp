#include "zr/shell/main_window.hpp"

#include <algorithm>

#include "zr/base/log.hpp"
#include "zr/shell/core/auto_connect.hpp"

namespace zr::shell {

void show_main_window(const framework::AppHandle& app) {
  auto main = app.window("main");
  if (!main) return;
  main->show();
  main->unminimize();
  main->set_focus();
}

void on_main_window_event(framework::AppHandle app, framework::WindowEvent& event) {
  if (event.label != "main" || event.kind != framework::WindowEvent::Kind::CloseRequested) return;
  event.prevent_close();
  auto main = app.window("main");
  if (!main) return;
  if (app.tray_shown()) {
    main->hide();
  } else {
    main->minimize();
  }
}

void minimized_start(const framework::AppHandle& app, std::chrono::milliseconds settle) {
  const auto& args = app.args();
  if (std::find(args.begin(), args.end(), kMinimizedArgument) == args.end()) return;
  app.when_tray_settled(
      [app](bool shown) {
        if (!shown) {
          log::get(kLogTarget)->warn(
              "nenhuma área de notificação mostra o ícone do programa: a janela principal fica aberta apesar de {}",
              kMinimizedArgument);
          return;
        }
        if (auto main = app.window("main")) main->hide();
      },
      settle);
}

}  // namespace zr::shell
