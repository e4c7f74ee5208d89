#pragma once
// The record the host session steers its capture thread with. Shared by reference counting;
// every field is an atomic so neither side takes a lock for it. The thread sleeps until the
// screen changes, so every store into a field also wakes it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zr::capture {
class Capturer;
}

namespace zr::session {

// How a store reaches the sleeping thread: the thread names the capturer it waits on (none
// while it pauses), and a ring wakes that capturer's wait or the pause.
class CaptureWakeup {
 public:
  void ring();
  // The capture thread only: the capturer whose waits a ring ends; null before it goes.
  void attach(capture::Capturer* capturer);
  // Sleeps up to `pause`; less when rung meanwhile, or since the previous sleep.
  void sleep_for(std::chrono::milliseconds pause);

 private:
  std::mutex mutex_;
  std::condition_variable rung_;
  capture::Capturer* capturer_ = nullptr;
  bool pending_ = false;
};

// An atomic whose stores wake the capture thread.
template <typename T>
class ControlValue {
 public:
  ControlValue(T initial, CaptureWakeup& wakeup) : value_(initial), wakeup_(wakeup) {}
  ControlValue(const ControlValue&) = delete;
  ControlValue& operator=(const ControlValue&) = delete;

  T load() const { return value_.load(); }
  operator T() const { return load(); }
  void store(T value) {
    value_.store(value);
    wakeup_.ring();
  }
  ControlValue& operator=(T value) {
    store(value);
    return *this;
  }
  // For the thread, which takes what it was asked for: no wake-up needed.
  T exchange(T value) { return value_.exchange(value); }

 private:
  std::atomic<T> value_;
  CaptureWakeup& wakeup_;
};

struct CaptureControl {
  CaptureControl(std::uint32_t monitor_id, std::uint8_t max_quality)
      : monitor(monitor_id, wakeup), quality(max_quality, wakeup) {}

  CaptureWakeup wakeup;  // first: the fields below ring it
  ControlValue<std::uint32_t> monitor;        // id of the monitor to capture
  ControlValue<std::uint8_t> quality;         // the highest JPEG quality the thread may use
  ControlValue<bool> keyframe{true, wakeup};  // a complete picture is wanted; the thread swaps it to false
  ControlValue<bool> stop{false, wakeup};     // set once by the session as it ends
};

}  // namespace zr::session
