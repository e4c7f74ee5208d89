#include "zr/capture/capturer.hpp"  // before Xlib, which defines Status

#include "x11/screen_events.hpp"

#include <algorithm>
#include <utility>

#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

namespace zr::capture::x11 {

ScreenEvents::~ScreenEvents() {
  if (damage_ != 0) XDamageDestroy(display_, damage_);
}

std::optional<std::string> ScreenEvents::select(const ExtensionBases& bases) {
  bases_ = bases;
  ErrorTrap trap(display_);
  const Window root = DefaultRootWindow(display_);
  damage_ = XDamageCreate(display_, root, XDamageReportDeltaRectangles);
  XRRSelectInput(display_, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  XFixesSelectCursorInput(display_, root, XFixesDisplayCursorNotifyMask);
  if (pointer_events()) {
    // Raw events reach the root window whatever window the pointer is over.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    XISelectEvents(display_, root, &mask, 1);
  }
  return trap.sync_and_check("XDamageCreate");
}

void ScreenEvents::pump() {
  const std::int64_t left = monitor_.x, top = monitor_.y;
  const std::int64_t right = left + monitor_.w, bottom = top + monitor_.h;
  // XPending flushes, then reads what the socket holds without waiting.
  while (!connection_.lost() && XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == bases_.damage + XDamageNotify) {
      const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
      const std::int64_t x0 = std::max<std::int64_t>(notify.area.x, left);
      const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{notify.area.x} + notify.area.width, right);
      const std::int64_t y0 = std::max<std::int64_t>(notify.area.y, top);
      const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{notify.area.y} + notify.area.height, bottom);
      if (x0 < x1 && y0 < y1) {
        damaged_.add(static_cast<std::uint32_t>(y0 - top), static_cast<std::uint32_t>(y1 - y0),
                     static_cast<std::uint32_t>(x0 - left), static_cast<std::uint32_t>(x1 - left));
        news_.picture = true;
      }
    } else if (event.type == bases_.randr + RRScreenChangeNotify || event.type == bases_.randr + RRNotify) {
      layout_changed_ = true;
    } else if (event.type == bases_.fixes + XFixesCursorNotify) {
      cursor_image_changed_ = true;
      news_.cursor = true;
    } else if (event.type == GenericEvent && event.xcookie.extension == bases_.xi_opcode &&
               event.xcookie.evtype == XI_RawMotion) {
      news_.cursor = true;  // the position itself is asked for when it is needed
    }
  }
}

void ScreenEvents::repair() { XDamageSubtract(display_, damage_, 0, 0); }

ScreenChanges ScreenEvents::take_news() {
  ScreenChanges out = news_;
  news_ = {};
  return out;
}

bool ScreenEvents::take_cursor_image_change() {
  return std::exchange(cursor_image_changed_, false);
}

}  // namespace zr::capture::x11
