#pragma once
// The platform-neutral capture interface: a backend lists monitors and opens capturers; a
// capturer copies new pictures of one monitor and reads the mouse cursor.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "zr/base/result.hpp"
#include "zr/capture/capture_error.hpp"
#include "zr/capture/frame.hpp"
#include "zr/capture/monitors.hpp"
#include "zr/capture/row_bands.hpp"

namespace zr::capture {

// The mouse cursor in desktop coordinates and whether it is shown.
struct CursorState {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool visible = false;

  bool operator==(const CursorState&) const = default;
};

// What a wait saw arrive.
struct ScreenChanges {
  bool picture = false;  // news of a change on the monitor's picture (the next grab copies it)
  bool cursor = false;   // the pointer moved or its image changed

  bool operator==(const ScreenChanges&) const = default;
};

// One monitor's capturer. Used by one thread only (it owns its own display connection), but
// for wake(); every buffer is allocated when it opens, so grab allocates nothing.
class Capturer {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~Capturer() = default;

  virtual const MonitorInfo& monitor() const = 0;
  // False until the first picture has been copied.
  virtual bool has_frame() const = 0;
  // The monitor's picture as of the last grab (zero-filled before the first grab).
  virtual CapturedFrame frame() const = 0;

  // Waits up to timeout_ms for a change of the monitor and copies what changed into the
  // frame: the new frame, nothing when nothing changed in time, or an error (Lost: open a new
  // capturer). The first grab, and the one after refresh_whole, copy at once without waiting.
  virtual Result<std::optional<CapturedFrame>, CaptureError> grab(std::uint32_t timeout_ms) = 0;
  // Where the last grab may have changed the frame: the rows it wrote, each band narrowed to
  // the columns the screen's change notices named (everything after the first grab or a
  // refresh; nothing when it found nothing new). Everywhere else the frame holds what it
  // held before.
  virtual const RowBands& changed_area() const = 0;
  // The next grab copies the whole monitor at once, changed or not.
  virtual void refresh_whole() = 0;

  // Waits, copying nothing, until news of a change arrives, wake() is called or `until` has
  // come (without it there is no limit). News that came since the previous wait returned is
  // reported at once. An error as for grab.
  virtual Result<ScreenChanges, CaptureError> wait(std::optional<Clock::time_point> until) = 0;
  // Makes the wait in progress, or else the next one, return at once. Any thread may call it.
  virtual void wake() = 0;
  // True when wait reports pointer motion; otherwise the owner has to poll cursor_state.
  virtual bool reports_pointer_motion() const = 0;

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
