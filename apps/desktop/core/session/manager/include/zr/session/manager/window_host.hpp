#pragma once
// What the session engine needs of the desktop's windows; the shell implements it over the
// framework, tests record the calls.
#include <cstdint>
#include <string>

#include "zr/base/result.hpp"

namespace zr::session {

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const WindowSize&) const = default;
};

// A viewer window: every other window setting stays at the framework's default.
struct ViewerWindowSpec {
  std::string label;  // "session-{session_id}"
  std::string title;
  std::string url;    // the application page, "index.html"
  WindowSize inner{1280, 800};
  WindowSize min_inner{640, 400};
  bool operator==(const ViewerWindowSpec&) const = default;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // Builds the window; fails with the framework's error text. Callable from any thread.
  virtual Status open_viewer_window(const ViewerWindowSpec& spec) = 0;
  // The window labelled "main", when it exists: shown, restored if minimised, then focused,
  // in that order; a failing step is ignored. Callable from any thread.
  virtual void present_main_window() = 0;
};

}  // namespace zr::session
