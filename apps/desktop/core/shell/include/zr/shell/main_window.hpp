#pragma once
// The main window lives as long as the program: closing it hides it, and the tray, a second
// start or an incoming request bring it back to the front.
#include "zr/framework/app.hpp"

namespace zr::shell {

// Show, unminimize, focus the window "main", each step whatever the one before did; nothing
// when there is no such window.
void show_main_window(const framework::AppHandle& app);

// The window-event hook: a close request of "main" is prevented and the window hidden; every
// other window and event is left to the framework (viewer windows close for good).
void on_main_window_event(framework::AppHandle app, framework::WindowEvent& event);

}  // namespace zr::shell
