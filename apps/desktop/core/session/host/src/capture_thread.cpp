#include "zr/session/host/capture_thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <limits>

#include "zr/base/log.hpp"
#include "zr/capture/change_detection.hpp"
#include "zr/capture/jpeg_encoder.hpp"

namespace zr::session {
namespace {

namespace host = protocol::host;
using Clock = std::chrono::steady_clock;

// Every 20th consecutive failure after the third repeats the notice to the viewer.
bool notice_due(std::uint32_t failures) { return failures == 3 || failures % 20 == 0; }

std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

struct CursorSent {
  std::int32_t x = std::numeric_limits<std::int32_t>::min();
  std::int32_t y = std::numeric_limits<std::int32_t>::min();
  bool visible = false;
  bool operator==(const CursorSent&) const = default;
};

class CaptureLoop {
 public:
  CaptureLoop(std::shared_ptr<capture::CaptureBackend> backend, std::shared_ptr<CaptureControl> control,
              CaptureSender sender, CaptureTiming timing)
      : backend_(std::move(backend)),
        control_(std::move(control)),
        sender_(std::move(sender)),
        timing_(timing),
        quality_(control_->quality.load()),
        log_(log::get(log::kSession)) {}

  void run() {
    const auto start = Clock::now();
    cursor_clock_ = start - timing_.pace;
    frame_clock_ = start - timing_.pace;
    while (!control_->stop.load() && round()) {
    }
  }

 private:
  // One round; false when the thread must exit (the channel is closed).
  bool round() {
    const std::uint32_t wanted = control_->monitor.load();
    if (!capturer_ || capturer_monitor_ != wanted) {
      if (!open(wanted)) return true;
    }
    if (control_->keyframe.exchange(false)) reference_.invalid = true;
    if (!check_cursor()) return false;

    auto grabbed = capturer_->grab(timing_.grab_timeout_ms);
    if (!grabbed) {
      if (grabbed.error().kind == capture::CaptureError::Kind::Lost) {
        capturer_.reset();  // reopened next round, at once
        return true;
      }
      log_->warn("captura: {}", grabbed.error().message());
      std::this_thread::sleep_for(timing_.grab_error_pause);
      return true;
    }

    if (Clock::now() - frame_clock_ < timing_.pace || !capturer_->has_frame()) return true;
    const capture::CapturedFrame frame = capturer_->frame();
    const std::vector<capture::DirtyRect> rects = capture::dirty_rects(reference_, frame);
    if (rects.empty()) return true;
    return send_rects(frame, rects);
  }

  bool open(std::uint32_t monitor_id) {
    auto opened = backend_->open(monitor_id);
    if (!opened) {
      ++failures_;
      const std::string text = opened.error().message();
      log_->warn("captura (tentativa {}): {}", failures_, text);
      if (notice_due(failures_)) {
        protocol::HostMsg notice = host::End{capture_failure_notice(text)};
        (void)sender_.try_send(notice);
      }
      std::this_thread::sleep_for(timing_.open_retry);
      return false;
    }
    failures_ = 0;
    capturer_ = std::move(opened).value();
    capturer_monitor_ = monitor_id;
    monitor_ = capturer_->monitor();
    reference_ = capture::ReferenceFrame::for_size(monitor_.w, monitor_.h);
    return true;
  }

  bool check_cursor() {
    const auto now = Clock::now();
    if (now - cursor_clock_ < timing_.pace) return true;
    cursor_clock_ = now;
    const auto state = capturer_->cursor_state();
    if (!state) return true;
    CursorSent seen;
    seen.x = wrapping_sub(state->x, monitor_.x);
    seen.y = wrapping_sub(state->y, monitor_.y);
    seen.visible = state->visible && seen.x >= 0 && static_cast<std::uint32_t>(seen.x) < monitor_.w &&
                   seen.y >= 0 && static_cast<std::uint32_t>(seen.y) < monitor_.h;
    if (seen == last_cursor_) return true;
    protocol::HostMsg msg = host::Cursor{seen.x, seen.y, seen.visible};
    switch (sender_.try_send(msg)) {
      case SendOutcome::sent:
        last_cursor_ = seen;
        return true;
      case SendOutcome::full:
        return true;  // offered again at the next check
      case SendOutcome::closed:
        return false;
    }
    return true;
  }

  bool send_rects(const capture::CapturedFrame& frame, const std::vector<capture::DirtyRect>& rects) {
    // A whole batch must fit, so that the viewer rarely sees half a picture.
    const std::size_t needed = std::min(kCaptureChannelCapacity, rects.size());
    if (sender_.free_places() < needed) {
      quality_.congested();
      std::this_thread::sleep_for(timing_.congested_pause);
      return true;
    }
    const std::uint8_t quality = quality_.roomy(control_->quality.load());
    const bool keyframe = rects.size() == 1 && rects[0].w == frame.width && rects[0].h == frame.height;
    for (const capture::DirtyRect& rect : rects) {
      Bytes jpeg = capture::encode_rect_jpeg(frame, rect, quality);
      if (jpeg.empty()) continue;
      protocol::HostMsg msg = host::Frame{capturer_monitor_,
                                          static_cast<std::uint32_t>(rect.x),
                                          static_cast<std::uint32_t>(rect.y),
                                          rect.w,
                                          rect.h,
                                          keyframe,
                                          std::move(jpeg)};
      switch (sender_.try_send(msg)) {
        case SendOutcome::sent:
          break;
        case SendOutcome::full:
          // Not committed: the unsent area is found again next round.
          return true;
        case SendOutcome::closed:
          return false;
      }
    }
    reference_.commit(frame);
    frame_clock_ = Clock::now();
    return true;
  }

  std::shared_ptr<capture::CaptureBackend> backend_;
  std::shared_ptr<CaptureControl> control_;
  CaptureSender sender_;
  CaptureTiming timing_;
  AdaptiveQuality quality_;
  std::shared_ptr<spdlog::logger> log_;

  std::unique_ptr<capture::Capturer> capturer_;
  std::uint32_t capturer_monitor_ = 0;
  capture::MonitorInfo monitor_;
  capture::ReferenceFrame reference_;
  Clock::time_point cursor_clock_;
  Clock::time_point frame_clock_;
  CursorSent last_cursor_;
  std::uint32_t failures_ = 0;
};

}  // namespace

std::string capture_failure_notice(const std::string& error_text) {
  return "Não foi possível capturar a tela do host (" + error_text +
         "). Isso costuma acontecer na tela de bloqueio ou num pedido do Windows (UAC); tente de novo.";
}

CaptureThread::CaptureThread(std::shared_ptr<capture::CaptureBackend> backend,
                             std::shared_ptr<CaptureControl> control, CaptureSender sender, CaptureTiming timing)
    : control_(control), finished_(std::make_shared<std::atomic<bool>>(false)) {
  thread_ = std::jthread([loop = std::make_shared<CaptureLoop>(std::move(backend), std::move(control),
                                                               std::move(sender), timing),
                          finished = finished_]() mutable {
    pthread_setname_np(pthread_self(), "zr-capture");
    loop->run();
    // Capturer, reference, control share and sender go now, before the flag says so.
    loop.reset();
    finished->store(true);
  });
}

CaptureThread::~CaptureThread() { stop_and_join(); }

void CaptureThread::stop_and_join() {
  control_->stop.store(true);
  if (thread_.joinable()) thread_.join();
}

bool CaptureThread::finished() const { return finished_->load(); }

}  // namespace zr::session
