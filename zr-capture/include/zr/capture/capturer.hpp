#pragma once
// The platform-neutral capture interface: a backend lists monitors and opens capturers; a
// capturer copies new pictures of one monitor and reads the mouse cursor.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zr/base/result.hpp"
#include "zr/capture/capture_error.hpp"
#include "zr/capture/frame.hpp"
#include "zr/capture/monitors.hpp"

namespace zr::capture {

// The mouse cursor in desktop coordinates and whether it is shown.
struct CursorState {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool visible = false;

  bool operator==(const CursorState&) const = default;
};

// One monitor's capturer. Used by one thread only (it owns its own display connection); every
// buffer is allocated when it opens, so grab allocates nothing.
class Capturer {
 public:
  virtual ~Capturer() = default;

  virtual const MonitorInfo& monitor() const = 0;
  // False until the first picture has been copied.
  virtual bool has_frame() const = 0;
  // The last copied picture (zero-filled before the first grab).
  virtual CapturedFrame frame() const = 0;

  // Waits up to timeout_ms for a change of the monitor and copies it: the new frame, nothing
  // when nothing changed in time, or an error (Lost: open a new capturer). The first grab
  // copies at once without waiting.
  virtual Result<std::optional<CapturedFrame>, CaptureError> grab(std::uint32_t timeout_ms) = 0;

  // The cursor's desktop position and visibility; nothing when it cannot be read.
  virtual std::optional<CursorState> cursor_state() = 0;
};

class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;
  // Never fails: an empty list when the monitors cannot be read. Callable from any thread.
  virtual std::vector<MonitorInfo> list_monitors() = 0;
  // A capturer for the monitor with this id (ids are those of list_monitors).
  virtual Result<std::unique_ptr<Capturer>, CaptureError> open(std::uint32_t monitor_id) = 0;
};

}  // namespace zr::capture
