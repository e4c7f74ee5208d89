#include "zr/session/host/capture_control.hpp"

#include "zr/capture/capturer.hpp"

namespace zr::session {

void CaptureWakeup::ring() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
    // Under the lock, so the capturer cannot be detached and destroyed meanwhile.
    if (capturer_) capturer_->wake();
  }
  rung_.notify_all();
}

void CaptureWakeup::attach(capture::Capturer* capturer) {
  std::lock_guard lock(mutex_);
  capturer_ = capturer;
}

void CaptureWakeup::sleep_for(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  rung_.wait_for(lock, pause, [&] { return pending_; });
  pending_ = false;
}

}  // namespace zr::session
