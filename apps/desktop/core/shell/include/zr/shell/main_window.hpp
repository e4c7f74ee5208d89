#pragma once
// The main window lives as long as the program: closing it puts it out of the way, and the
// tray, a second start or an incoming request bring it back to the front. Out of the way means
// hidden where the tray icon is on screen, and minimised where it is not: a hidden window
// without an icon would leave the user no way back to it.
#include <chrono>
#include <string_view>

#include "zr/framework/app.hpp"
#include "zr/framework/tray.hpp"

namespace zr::shell {

// The argument of a start that should not show the main window (the start at log-in has it).
inline constexpr std::string_view kMinimizedArgument = "--minimized";

// Show, unminimize, focus the window "main", each step whatever the one before did; nothing
// when there is no such window.
void show_main_window(const framework::AppHandle& app);

// The window-event hook: a close request of "main" is prevented and the window hidden, or
// minimised while no tray icon is shown; every other window and event is left to the framework
// (viewer windows close for good).
void on_main_window_event(framework::AppHandle app, framework::WindowEvent& event);

// A start with "--minimized": the main window is hidden once the tray icon is on screen. When
// the icon is not shown within `settle`, the window stays and a warning says why.
void minimized_start(const framework::AppHandle& app, std::chrono::milliseconds settle = framework::kTraySettleTime);

}  // namespace zr::shell
