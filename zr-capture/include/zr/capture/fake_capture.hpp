#pragma once
// A fake screen and capture backend for tests without a display. The test paints the fake
// screen (from any thread); capturers opened from the backend see the changes like damage and
// copy only the rows painted since their last grab.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "zr/capture/capturer.hpp"

namespace zr::capture {

class FakeScreen {
 public:
  explicit FakeScreen(std::vector<MonitorInfo> monitors);

  std::vector<MonitorInfo> monitors() const;
  // A new layout: capturers of monitors that vanished or changed size report Lost.
  void set_monitors(std::vector<MonitorInfo> monitors);

  // Paints a monitor-relative rectangle (clipped to the monitor) in one colour, given as the
  // four bytes blue, green, red, alpha packed little-endian.
  void fill(std::uint32_t monitor_id, const DirtyRect& rect, std::uint32_t bgra);
  // The current pixels of a monitor (empty for an unknown id).
  Bytes pixels(std::uint32_t monitor_id) const;

  // A new cursor; capturers report it as pointer motion unless motion events are off.
  void set_cursor(std::optional<CursorState> cursor);
  std::optional<CursorState> cursor() const;
  // Capturers opened from now on report pointer motion (the default) or leave it to be polled.
  void set_pointer_motion_events(bool on);

  // The next `count` opens fail with `error` (before the monitor lookup).
  void fail_next_opens(std::uint32_t count, CaptureError error);
  // The next grab or wait of any capturer fails with `error` (queued in order).
  void fail_next_grab(CaptureError error);

  std::uint32_t open_attempts() const;
  std::uint32_t grabs() const;
  // Waits of any capturer that have returned.
  std::uint32_t waits() const;

 private:
  friend class FakeCapturer;
  friend class FakeCaptureBackend;

  // Each fill counts as a new version; the rows of the latest fills are kept so that a
  // capturer can copy just those.
  struct Surface {
    MonitorInfo monitor;
    Bytes pixels;
    std::uint64_t version = 0;
    std::deque<std::pair<std::uint64_t, RowBand>> fills;  // (version, area), oldest first
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::uint32_t, Surface> surfaces_;
  std::vector<MonitorInfo> layout_;
  std::optional<CursorState> cursor_;
  std::uint64_t cursor_version_ = 0;
  bool pointer_motion_events_ = true;
  std::uint32_t failing_opens_ = 0;
  CaptureError open_error_;
  std::deque<CaptureError> grab_errors_;
  std::uint32_t open_attempts_ = 0;
  std::uint32_t grabs_ = 0;
  std::uint32_t waits_ = 0;
  std::uint64_t layout_version_ = 0;
};

class FakeCaptureBackend : public CaptureBackend {
 public:
  explicit FakeCaptureBackend(std::shared_ptr<FakeScreen> screen) : screen_(std::move(screen)) {}
  std::vector<MonitorInfo> list_monitors() override;
  Result<std::unique_ptr<Capturer>, CaptureError> open(std::uint32_t monitor_id) override;

 private:
  std::shared_ptr<FakeScreen> screen_;
};

}  // namespace zr::capture
