#include "zr/capture/fake_capture.hpp"

#include <algorithm>
#include <cstring>

namespace zr::capture {
namespace {

// Enough for any test's burst of fills between two grabs; older ones mean a whole copy.
constexpr std::size_t kLoggedFills = 256;

}  // namespace

FakeScreen::FakeScreen(std::vector<MonitorInfo> monitors) { set_monitors(std::move(monitors)); }

std::vector<MonitorInfo> FakeScreen::monitors() const {
  std::lock_guard lock(mutex_);
  return layout_;
}

void FakeScreen::set_monitors(std::vector<MonitorInfo> monitors) {
  {
    std::lock_guard lock(mutex_);
    std::map<std::uint32_t, Surface> surfaces;
    for (const MonitorInfo& monitor : monitors) {
      auto old = surfaces_.find(monitor.id);
      if (old != surfaces_.end() && old->second.monitor == monitor) {
        surfaces.emplace(monitor.id, std::move(old->second));
      } else {
        surfaces.emplace(monitor.id, Surface{monitor, Bytes(std::size_t{monitor.w} * monitor.h * 4), 0});
      }
    }
    surfaces_ = std::move(surfaces);
    layout_ = std::move(monitors);
    ++layout_version_;
  }
  changed_.notify_all();
}

void FakeScreen::fill(std::uint32_t monitor_id, const DirtyRect& rect, std::uint32_t bgra) {
  {
    std::lock_guard lock(mutex_);
    auto it = surfaces_.find(monitor_id);
    if (it == surfaces_.end()) return;
    Surface& surface = it->second;
    const std::int64_t x0 = std::max<std::int64_t>(rect.x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(rect.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{rect.x} + rect.w, surface.monitor.w);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{rect.y} + rect.h, surface.monitor.h);
    const std::uint8_t pixel[4] = {std::uint8_t(bgra), std::uint8_t(bgra >> 8), std::uint8_t(bgra >> 16),
                                   std::uint8_t(bgra >> 24)};
    for (std::int64_t y = y0; y < y1; ++y) {
      for (std::int64_t x = x0; x < x1; ++x) {
        std::memcpy(surface.pixels.data() + (y * surface.monitor.w + x) * 4, pixel, 4);
      }
    }
    ++surface.version;
    const bool painted = y1 > y0 && x1 > x0;
    const RowBand rows{static_cast<std::uint32_t>(y0), painted ? static_cast<std::uint32_t>(y1 - y0) : 0u,
                       static_cast<std::uint32_t>(x0), painted ? static_cast<std::uint32_t>(x1) : 0u};
    surface.fills.emplace_back(surface.version, rows);
    if (surface.fills.size() > kLoggedFills) surface.fills.pop_front();
  }
  changed_.notify_all();
}

Bytes FakeScreen::pixels(std::uint32_t monitor_id) const {
  std::lock_guard lock(mutex_);
  auto it = surfaces_.find(monitor_id);
  return it == surfaces_.end() ? Bytes{} : it->second.pixels;
}

void FakeScreen::set_cursor(std::optional<CursorState> cursor) {
  {
    std::lock_guard lock(mutex_);
    cursor_ = cursor;
    ++cursor_version_;
  }
  changed_.notify_all();
}

void FakeScreen::set_pointer_motion_events(bool on) {
  std::lock_guard lock(mutex_);
  pointer_motion_events_ = on;
}

std::optional<CursorState> FakeScreen::cursor() const {
  std::lock_guard lock(mutex_);
  return cursor_;
}

void FakeScreen::fail_next_opens(std::uint32_t count, CaptureError error) {
  std::lock_guard lock(mutex_);
  failing_opens_ = count;
  open_error_ = std::move(error);
}

void FakeScreen::fail_next_grab(CaptureError error) {
  {
    std::lock_guard lock(mutex_);
    grab_errors_.push_back(std::move(error));
  }
  changed_.notify_all();
}

std::uint32_t FakeScreen::open_attempts() const {
  std::lock_guard lock(mutex_);
  return open_attempts_;
}

std::uint32_t FakeScreen::grabs() const {
  std::lock_guard lock(mutex_);
  return grabs_;
}

std::uint32_t FakeScreen::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

// A capturer of one fake monitor: its own frame buffer, into which a grab copies the rows
// painted since the previous one (and reports the painted columns of them as changed).
class FakeCapturer : public Capturer {
 public:
  FakeCapturer(std::shared_ptr<FakeScreen> screen, MonitorInfo monitor, bool pointer_motion_events)
      : screen_(std::move(screen)),
        monitor_(std::move(monitor)),
        buffer_(std::size_t{monitor_.w} * monitor_.h * 4),
        pointer_motion_events_(pointer_motion_events) {}

  const MonitorInfo& monitor() const override { return monitor_; }
  bool has_frame() const override { return has_frame_; }
  CapturedFrame frame() const override { return {buffer_, monitor_.w, monitor_.h}; }
  const RowBands& changed_area() const override { return changed_; }
  void refresh_whole() override { whole_ = true; }
  bool reports_pointer_motion() const override { return pointer_motion_events_; }

  Result<std::optional<CapturedFrame>, CaptureError> grab(std::uint32_t timeout_ms) override {
    std::unique_lock lock(screen_->mutex_);
    ++screen_->grabs_;
    changed_.clear();
    if (!screen_->grab_errors_.empty()) return fail(take_error());
    FakeScreen::Surface* surface = current_surface();
    if (!surface) return fail(CaptureError::lost());
    if (has_frame_ && !whole_) {
      const bool woke = screen_->changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        surface = current_surface();
        return !surface || surface->version != copied_version_ || !screen_->grab_errors_.empty();
      });
      if (!screen_->grab_errors_.empty()) return fail(take_error());
      if (!surface) return fail(CaptureError::lost());
      if (!woke) return std::optional<CapturedFrame>{};
    }
    copy(*surface);
    return std::optional<CapturedFrame>{frame()};
  }

  Result<ScreenChanges, CaptureError> wait(std::optional<Clock::time_point> until) override {
    std::unique_lock lock(screen_->mutex_);
    FakeScreen::Surface* surface = current_surface();
    auto news = [&] {
      surface = current_surface();
      return !screen_->grab_errors_.empty() || woken_ || !surface || surface->version != seen_version_ ||
             (pointer_motion_events_ && screen_->cursor_version_ != seen_cursor_);
    };
    if (until) {
      screen_->changed_.wait_until(lock, *until, news);
    } else {
      screen_->changed_.wait(lock, news);
    }
    ++screen_->waits_;
    if (!screen_->grab_errors_.empty()) return fail(take_error());
    if (!surface) return fail(CaptureError::lost());
    ScreenChanges changes;
    changes.picture = surface->version != seen_version_;
    changes.cursor = pointer_motion_events_ && screen_->cursor_version_ != seen_cursor_;
    seen_version_ = surface->version;
    seen_cursor_ = screen_->cursor_version_;
    woken_ = false;
    return changes;
  }

  void wake() override {
    {
      std::lock_guard lock(screen_->mutex_);
      woken_ = true;
    }
    screen_->changed_.notify_all();
  }

  std::optional<CursorState> cursor_state() override { return screen_->cursor(); }

 private:
  // Copies the rows painted since the last copy, or everything when that is not known.
  void copy(const FakeScreen::Surface& surface) {
    const auto& fills = surface.fills;
    const bool logged = !fills.empty() && fills.front().first <= copied_version_ + 1;
    if (!has_frame_ || whole_ || !logged) {
      changed_ = RowBands::all(monitor_.h);
    } else {
      for (const auto& [version, rows] : fills) {
        if (version > copied_version_) changed_.add(rows.y, rows.h, rows.x0, rows.x1);
      }
    }
    const std::size_t pitch = std::size_t{monitor_.w} * 4;
    for (const RowBand& band : changed_.bands()) {
      std::memcpy(buffer_.data() + band.y * pitch, surface.pixels.data() + band.y * pitch, band.h * pitch);
    }
    copied_version_ = surface.version;
    seen_version_ = surface.version;  // what was copied is no longer news
    has_frame_ = true;
    whole_ = false;
  }

  CaptureError take_error() {
    CaptureError error = std::move(screen_->grab_errors_.front());
    screen_->grab_errors_.pop_front();
    return error;
  }

  // The surface of this monitor while the layout still has it unchanged; else the capturer is lost.
  FakeScreen::Surface* current_surface() {
    auto it = screen_->surfaces_.find(monitor_.id);
    if (it == screen_->surfaces_.end() || !(it->second.monitor == monitor_)) return nullptr;
    return &it->second;
  }

  std::shared_ptr<FakeScreen> screen_;
  MonitorInfo monitor_;
  Bytes buffer_;
  const bool pointer_motion_events_;
  RowBands changed_;
  bool has_frame_ = false;
  bool whole_ = false;
  bool woken_ = false;  // guarded by the screen's mutex
  std::uint64_t copied_version_ = 0;
  std::uint64_t seen_version_ = 0;
  std::uint64_t seen_cursor_ = 0;
};

std::vector<MonitorInfo> FakeCaptureBackend::list_monitors() { return screen_->monitors(); }

Result<std::unique_ptr<Capturer>, CaptureError> FakeCaptureBackend::open(std::uint32_t monitor_id) {
  std::lock_guard lock(screen_->mutex_);
  ++screen_->open_attempts_;
  if (screen_->failing_opens_ > 0) {
    --screen_->failing_opens_;
    return fail(screen_->open_error_);
  }
  const auto& layout = screen_->layout_;
  auto it = std::find_if(layout.begin(), layout.end(), [&](const MonitorInfo& m) { return m.id == monitor_id; });
  if (it == layout.end()) return fail(CaptureError::monitor_not_found(monitor_id));
  return std::unique_ptr<Capturer>(std::make_unique<FakeCapturer>(screen_, *it, screen_->pointer_motion_events_));
}

}  // namespace zr::capture
