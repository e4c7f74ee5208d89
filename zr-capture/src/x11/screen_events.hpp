#pragma once
// The X events one capturer listens to on the root window, and what they have told so far:
// damaged rows of the monitor (XDamage, one notice per newly damaged rectangle), layout changes
// (RandR), cursor image changes (XFixes) and pointer motion (XInput 2 raw motion, when the
// server has it).
#include <optional>
#include <string>

#include "x11/xlib_support.hpp"
#include "zr/capture/capturer.hpp"

#include <X11/extensions/Xdamage.h>

namespace zr::capture::x11 {

// Where each extension's events start; xi_opcode is −1 without XInput 2.
struct ExtensionBases {
  int damage = 0;
  int randr = 0;
  int fixes = 0;
  int xi_opcode = -1;
};

class ScreenEvents {
 public:
  ScreenEvents(const Connection& connection, const MonitorInfo& monitor)
      : connection_(connection), display_(connection.display()), monitor_(monitor) {}
  ~ScreenEvents();
  ScreenEvents(const ScreenEvents&) = delete;
  ScreenEvents& operator=(const ScreenEvents&) = delete;

  // Selects every event listed above; an error text when the server refuses.
  std::optional<std::string> select(const ExtensionBases& bases);
  // Takes every event already read or waiting on the connection, without blocking.
  void pump();
  // Clears the server's damage: whatever changes after this is reported again.
  void repair();

  bool pointer_events() const { return bases_.xi_opcode >= 0; }
  bool layout_changed() const { return layout_changed_; }
  // Where the monitor was damaged since this was last cleared (rows, with their columns).
  RowBands& damaged() { return damaged_; }
  // The news since the last take.
  bool has_news() const { return news_.picture || news_.cursor; }
  ScreenChanges take_news();
  // True once after each cursor image change (and at first).
  bool take_cursor_image_change();

 private:
  const Connection& connection_;
  Display* display_;
  MonitorInfo monitor_;
  ExtensionBases bases_;
  Damage damage_ = 0;
  RowBands damaged_;
  ScreenChanges news_;
  bool layout_changed_ = false;
  bool cursor_image_changed_ = true;
};

}  // namespace zr::capture::x11
