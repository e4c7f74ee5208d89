#include "zr/shell/main_window.hpp"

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
  if (auto main = app.window("main")) main->hide();
}

}  // namespace zr::shell
