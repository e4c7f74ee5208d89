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

// The loop: sleep until news (picture, cursor, control), let a changing picture settle, grab it
// once at the pace mark, compare, send. A picture that changes early is delayed, never lost.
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
    // Neither the first picture nor the first cursor check waits for the pace.
    last_grab_ = start - timing_.pace;
    cursor_checked_ = start - timing_.pace;
    while (!control_->stop.load() && round()) {
    }
    drop_capturer();
  }

 private:
  // One step; false when the thread must exit (the channel is closed).
  bool round() {
    const std::uint32_t wanted = control_->monitor.load();
    if (!capturer_ || capturer_monitor_ != wanted) {
      if (!open(wanted)) return true;
    }
    if (control_->keyframe.exchange(false)) {
      reference_.invalid = true;
      capturer_->refresh_whole();
      picture_due(Clock::now());
    }
    if (!check_cursor()) return false;
    if (!capturer_->has_frame()) return picture();

    std::optional<Clock::time_point> until = cursor_deadline();
    if (picture_pending_) {
      const Clock::time_point at = grab_time();
      if (Clock::now() >= at) return picture();
      until = until ? std::min(*until, at) : at;
    }
    auto news = capturer_->wait(until);
    if (!news) return capture_error(news.error());
    if (news->picture) picture_news(Clock::now());
    if (news->cursor) cursor_news_ = true;
    return true;
  }

  bool open(std::uint32_t monitor_id) {
    drop_capturer();
    auto opened = backend_->open(monitor_id);
    if (!opened) {
      ++failures_;
      const std::string text = opened.error().message();
      log_->warn("captura (tentativa {}): {}", failures_, text);
      if (notice_due(failures_)) {
        protocol::HostMsg notice = host::End{capture_failure_notice(text)};
        (void)sender_.try_send(notice);
      }
      control_->wakeup.sleep_for(timing_.open_retry);
      return false;
    }
    failures_ = 0;
    capturer_ = std::move(opened).value();
    control_->wakeup.attach(capturer_.get());
    capturer_monitor_ = monitor_id;
    monitor_ = capturer_->monitor();
    reference_ = capture::ReferenceFrame::for_size(monitor_.w, monitor_.h);
    since_commit_.clear();
    picture_pending_ = false;
    cursor_news_ = true;  // the cursor as this capturer sees it is sent once
    return true;
  }

  void drop_capturer() {
    control_->wakeup.attach(nullptr);
    capturer_.reset();
  }

  // Lost: a new capturer next round, at once. Anything else: logged, then a pause.
  bool capture_error(const capture::CaptureError& error) {
    if (error.kind == capture::CaptureError::Kind::Lost) {
      drop_capturer();
      return true;
    }
    log_->warn("captura: {}", error.message());
    control_->wakeup.sleep_for(timing_.grab_error_pause);
    return true;
  }

  // News of a change: the grab waits for the picture to settle.
  void picture_news(Clock::time_point at) {
    if (!picture_pending_) first_news_ = at;
    last_news_ = at;
    picture_pending_ = true;
  }

  // A picture wanted without waiting for it to settle (a key frame, a retry).
  void picture_due(Clock::time_point at) {
    const auto settled = at - timing_.settle_quiet;
    if (!picture_pending_) first_news_ = last_news_ = settled;
    last_news_ = std::max(last_news_, settled);  // a picture still settling keeps its time
    picture_pending_ = true;
  }

  // When the pending picture is grabbed: once quiet, or at the settle limit, never before the
  // pace mark. The limit counts from the mark when the news came before it, so a client still
  // drawing at the mark gets the same time to finish.
  Clock::time_point grab_time() const {
    const Clock::time_point mark = last_grab_ + timing_.pace;
    const Clock::time_point quiet = last_news_ + timing_.settle_quiet;
    const Clock::time_point limit = std::max(first_news_, mark) + timing_.settle_limit;
    return std::max(mark, std::min(quiet, limit));
  }

  bool picture() {
    last_grab_ = Clock::now();
    auto grabbed = capturer_->grab(0);
    if (!grabbed) return capture_error(grabbed.error());
    picture_pending_ = false;
    since_commit_.add(capturer_->changed_area());
    return send_changes();
  }

  // The cursor is looked at on news of it, or on every pace mark when the capturer cannot tell
  // of pointer motion, at most once per pace.
  bool cursor_wanted() const { return cursor_news_ || !capturer_->reports_pointer_motion(); }

  std::optional<Clock::time_point> cursor_deadline() const {
    if (!cursor_wanted()) return std::nullopt;
    return cursor_checked_ + timing_.pace;
  }

  bool check_cursor() {
    const auto now = Clock::now();
    if (!cursor_wanted() || now - cursor_checked_ < timing_.pace) return true;
    cursor_checked_ = now;
    cursor_news_ = false;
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
        cursor_news_ = true;  // offered again at the next check
        return true;
      case SendOutcome::closed:
        return false;
    }
    return true;
  }

  // Compares where the frame changed since the last delivered picture and sends what differs.
  bool send_changes() {
    const capture::CapturedFrame frame = capturer_->frame();
    const std::vector<capture::DirtyRect> rects = capture::dirty_rects(reference_, frame, since_commit_);
    if (rects.empty()) {
      since_commit_.clear();  // the frame equals the delivered picture everywhere
      return true;
    }
    // A whole batch must fit, so that the viewer rarely sees half a picture.
    const std::size_t needed = std::min(kCaptureChannelCapacity, rects.size());
    if (sender_.free_places() < needed) {
      quality_.congested();
      control_->wakeup.sleep_for(timing_.congested_pause);
      picture_due(Clock::now());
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
          // Not committed: the unsent area is found again at the next pace mark.
          picture_due(Clock::now());
          return true;
        case SendOutcome::closed:
          return false;
      }
    }
    reference_.commit(frame, rects);
    since_commit_.clear();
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
  // Where the frame changed since the reference was last committed: only there can it differ.
  capture::RowBands since_commit_;
  bool picture_pending_ = false;  // news of a change not grabbed yet
  Clock::time_point first_news_;
  Clock::time_point last_news_;
  Clock::time_point last_grab_;  // when the latest grab began
  bool cursor_news_ = false;
  Clock::time_point cursor_checked_;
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
