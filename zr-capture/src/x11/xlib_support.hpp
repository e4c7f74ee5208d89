#pragma once
// Shared Xlib plumbing of the X11 backend: thread set-up, connections that survive a lost
// server, and a scope that turns protocol errors into values.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Our headers first: Xlib defines a Status macro.
#include "zr/base/result.hpp"

#include <X11/Xlib.h>

namespace zr::capture::x11 {

// XInitThreads and the process-wide handlers (Xlib's defaults exit the process). Called by
// every entry point before any other Xlib call; later calls do nothing.
void init_xlib();

// One display connection. A lost server does not end the process: the connection is marked
// lost and the owner reports it.
class Connection {
 public:
  // Nothing when the display cannot be opened.
  static std::unique_ptr<Connection> open(const std::string& display_name);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display() const { return display_; }
  bool lost() const { return lost_.load(std::memory_order_relaxed); }

 private:
  explicit Connection(Display* display);
  static void on_lost(Display* display, void* self);

  Display* display_;
  std::atomic<bool> lost_{false};
};

// Catches the protocol errors of the calls made on this thread and display while it lives.
// Only the first error is kept.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server to answer every request sent so far (XSync), then reports the first
  // error as "<what>: <server's text> (0x<code>)".
  std::optional<std::string> sync_and_check(const std::string& what);
  // Same without the round trip, for calls that already waited for their reply.
  std::optional<std::string> check(const std::string& what) const;

 private:
  friend int on_x_error(Display*, XErrorEvent*);
  Display* display_;
  ErrorTrap* previous_;
  bool caught_ = false;
  unsigned char error_code_ = 0;
};

// The desktop rectangle test used by damage and cursor checks.
struct Rect {
  std::int64_t x, y, w, h;
};
bool intersects(const Rect& a, const Rect& b);

}  // namespace zr::capture::x11
