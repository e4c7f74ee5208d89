#pragma once
// The platform-neutral input injector: replays the viewer's input on the host's desktop.
// Positions are desktop coordinates. Like the system's input stream, nothing reports whether
// an event arrived; unknown buttons and keys without a physical key are dropped.
#include <cstdint>

namespace zr::capture {

class InputInjector {
 public:
  virtual ~InputInjector() = default;
  virtual void inject_key(std::uint16_t vk, bool extended, bool down) = 0;
  virtual void inject_mouse_move(std::int32_t x, std::int32_t y) = 0;
  virtual void inject_mouse_button(std::uint8_t button, bool down, std::int32_t x, std::int32_t y) = 0;
  virtual void inject_wheel(std::int32_t dx, std::int32_t dy, std::int32_t x, std::int32_t y) = 0;
  // Releases both Shift, Ctrl, Alt and Windows keys (at the end of a session).
  virtual void release_modifiers() = 0;
};

}  // namespace zr::capture
