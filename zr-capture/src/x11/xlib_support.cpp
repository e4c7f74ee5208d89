#include "x11/xlib_support.hpp"

#include <cstdio>
#include <mutex>

namespace zr::capture::x11 {
namespace {

// Xlib calls its error handler on the thread that reads the error, which (one connection per
// thread) is the thread that made the call: a per-thread pointer finds the active trap.
thread_local ErrorTrap* active_trap = nullptr;

// Connection loss is handled per connection by the exit handler; stay quiet here.
int on_io_error(Display*) { return 0; }

}  // namespace

int on_x_error(Display* display, XErrorEvent* event) {
  for (ErrorTrap* trap = active_trap; trap; trap = trap->previous_) {
    if (trap->display_ != display) continue;
    if (!trap->caught_) {
      trap->caught_ = true;
      trap->error_code_ = event->error_code;
    }
    return 0;
  }
  // An error outside any trap (an injected event the server refused, say): ignored, as the
  // callers do not check those requests.
  return 0;
}

void init_xlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_io_error);
  });
}

std::unique_ptr<Connection> Connection::open(const std::string& display_name) {
  init_xlib();
  // An empty name would make Xlib fall back to $DISPLAY.
  if (display_name.empty()) return nullptr;
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return nullptr;
  return std::unique_ptr<Connection>(new Connection(display));
}

Connection::Connection(Display* display) : display_(display) {
  XSetIOErrorExitHandler(display_, &Connection::on_lost, this);
}

Connection::~Connection() { XCloseDisplay(display_); }

void Connection::on_lost(Display* display, void* self) {
  // Returning (instead of exiting) leaves the connection failed: later calls return at once.
  static_cast<Connection*>(self)->lost_.store(true, std::memory_order_relaxed);
  // Xlib's I/O-error path takes the display's user lock (as XLockDisplay does) for the exit it
  // expects and never gives it back. A connection used from more than one thread (an injector
  // on the session's pool) would then block for ever in its next call from another thread,
  // XCloseDisplay included. This thread holds that lock: give it back.
  XUnlockDisplay(display);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), previous_(active_trap) { active_trap = this; }

ErrorTrap::~ErrorTrap() { active_trap = previous_; }

std::optional<std::string> ErrorTrap::sync_and_check(const std::string& what) {
  XSync(display_, False);
  return check(what);
}

std::optional<std::string> ErrorTrap::check(const std::string& what) const {
  if (!caught_) return std::nullopt;
  char text[256] = {};
  XGetErrorText(display_, error_code_, text, sizeof text);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error_code_));
  return what + ": " + text + " (" + code + ")";
}

bool intersects(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace zr::capture::x11
