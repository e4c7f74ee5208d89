#pragma once
// The record the host session steers its capture thread with. Shared by reference counting;
// every field is an atomic so neither side takes a lock.
#include <atomic>
#include <cstdint>

namespace zr::session {

struct CaptureControl {
  CaptureControl(std::uint32_t monitor_id, std::uint8_t max_quality) : monitor(monitor_id), quality(max_quality) {}

  std::atomic<std::uint32_t> monitor;  // id of the monitor to capture
  std::atomic<std::uint8_t> quality;   // the highest JPEG quality the thread may use
  std::atomic<bool> keyframe{true};    // a complete picture is wanted; the thread swaps it to false
  std::atomic<bool> stop{false};       // set once by the session as it ends
};

}  // namespace zr::session
