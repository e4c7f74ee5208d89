#pragma once
// Where the core's events go: an event name ("recents-changed", "session-state", ...) and its
// payload as compact JSON text. The shell implements it for the page's windows; tests record.
#include <string>
#include <string_view>

namespace zr {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sent to every window. Must be callable from any thread.
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace zr
