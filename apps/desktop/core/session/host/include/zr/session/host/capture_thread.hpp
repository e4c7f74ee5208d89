#pragma once
// The capture thread of a host session: a dedicated thread named "zr-capture" that owns its
// capturer, paces pictures and cursor checks, finds changed tiles, encodes them as JPEG at an
// adaptive quality and queues the messages on the capture channel. It sleeps until the screen,
// the cursor or the control changes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "zr/capture/capturer.hpp"
#include "zr/session/host/capture_channel.hpp"
#include "zr/session/host/capture_control.hpp"

namespace zr::session {

// Pacing and pauses; tests shorten them.
struct CaptureTiming {
  std::chrono::milliseconds pace{33};             // least time from one grab's start to the next, and between cursor checks
  std::chrono::milliseconds open_retry{400};       // pause after a failed open
  std::chrono::milliseconds grab_error_pause{200}; // pause after a capture error other than Lost
  std::chrono::milliseconds congested_pause{10};   // pause after a round the channel had no room for
  // A client draws a large picture in several requests: a change is grabbed once no news came
  // for `settle_quiet`, but no later than `settle_limit` after its first news (or the pace mark).
  std::chrono::microseconds settle_quiet{2'000};
  std::chrono::microseconds settle_limit{8'000};
};

// The text of the End notice sent when the capturer cannot be opened.
std::string capture_failure_notice(const std::string& error_text);

// Quality adaptation to the channel's fill: falls by 8 per congested round (never below 35),
// rises by 3 after 15 consecutive roomy rounds (never above the control's maximum).
class AdaptiveQuality {
 public:
  explicit AdaptiveQuality(std::uint8_t initial) : current_(initial) {}
  // A round with room for its rects, under the maximum `max_quality`: the quality to encode at.
  std::uint8_t roomy(std::uint8_t max_quality);
  void congested();
  std::uint8_t current() const { return current_; }

 private:
  std::uint8_t current_;
  std::uint32_t roomy_rounds_ = 0;
};

// The running thread. Stopping: set `control->stop` (the thread ends within one round), then
// join or destroy this object; the destructor sets `stop` and joins as well.
class CaptureThread {
 public:
  CaptureThread(std::shared_ptr<capture::CaptureBackend> backend, std::shared_ptr<CaptureControl> control,
                CaptureSender sender, CaptureTiming timing = {});
  ~CaptureThread();
  CaptureThread(const CaptureThread&) = delete;
  CaptureThread& operator=(const CaptureThread&) = delete;

  // Sets stop and waits for the thread to end.
  void stop_and_join();
  // True once the thread has left its loop (stop seen, or the channel closed).
  bool finished() const;

 private:
  std::shared_ptr<CaptureControl> control_;
  std::shared_ptr<std::atomic<bool>> finished_;
  std::jthread thread_;
};

}  // namespace zr::session
