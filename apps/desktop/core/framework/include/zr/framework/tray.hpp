#pragma once
// The notification-area icon: a tooltip, an icon, a menu of plain items, and the clicks on it.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "zr/framework/types.hpp"

namespace zr::framework {

class AppHandle;

// How long a start waits for its tray icon to be shown before it counts as not shown.
inline constexpr std::chrono::milliseconds kTraySettleTime{3000};

struct TrayMenuItem {
  std::string id;    // empty for a separator
  std::string text;
  bool enabled = true;
  bool separator = false;
};

struct TrayConfig {
  std::string id;       // "zavel-remote"
  std::string tooltip;
  std::string title;
  Icon icon;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
};

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class State { Pressed, Released };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  State state = State::Released;
};

// Both run on the main thread.
struct TrayHandlers {
  std::function<void(AppHandle, const std::string& item_id)> on_menu;
  std::function<void(AppHandle, const TrayIconEvent&)> on_icon;
};

}  // namespace zr::framework
