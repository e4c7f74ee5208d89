#pragma once
// CaptureError: why a capturer could not be opened or could not grab.
#include <cstdint>
#include <string>

namespace zr::capture {

struct CaptureError {
  enum class Kind { MonitorNotFound, Lost, Unsupported, Other };

  Kind kind = Kind::Other;
  std::uint32_t monitor = 0;  // MonitorNotFound only
  std::string text;           // Other only

  static CaptureError monitor_not_found(std::uint32_t id) { return {Kind::MonitorNotFound, id, {}}; }
  // The screen layout changed or the display connection went away: open a new capturer.
  static CaptureError lost() { return {Kind::Lost, 0, {}}; }
  // No display could be opened at all.
  static CaptureError unsupported() { return {Kind::Unsupported, 0, {}}; }
  static CaptureError other(std::string text) { return {Kind::Other, 0, std::move(text)}; }

  // The display text the capture thread logs and shows the viewer.
  std::string message() const;

  bool operator==(const CaptureError&) const = default;
};

}  // namespace zr::capture
