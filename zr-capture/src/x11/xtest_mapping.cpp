#include "x11/xtest_mapping.hpp"

#include <algorithm>

#include "zr/capture/key_codes.hpp"

namespace zr::capture::x11 {

std::optional<ButtonEvent> button_event_of(const MouseInput& record) {
  using namespace mouse_flags;
  const std::uint32_t f = record.flags;
  if (f & kLeftDown) return ButtonEvent{1, true};
  if (f & kLeftUp) return ButtonEvent{1, false};
  if (f & kMiddleDown) return ButtonEvent{2, true};
  if (f & kMiddleUp) return ButtonEvent{2, false};
  if (f & kRightDown) return ButtonEvent{3, true};
  if (f & kRightUp) return ButtonEvent{3, false};
  if (f & (kXDown | kXUp)) {
    const bool press = (f & kXDown) != 0;
    if (record.mouse_data == kXButton1) return ButtonEvent{8, press};
    if (record.mouse_data == kXButton2) return ButtonEvent{9, press};
  }
  return std::nullopt;
}

std::int32_t WheelNotches::take(std::int32_t& carry, std::int32_t delta) {
  // Sum wide: carry stays below one notch, so the sum fits in 64 bits always.
  const std::int64_t total = std::int64_t{carry} + delta;
  const std::int64_t notches = total / kWheelDelta;
  carry = static_cast<std::int32_t>(total - notches * kWheelDelta);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(notches, -kMaxWheelNotches, kMaxWheelNotches));
}

std::optional<unsigned> x_keycode_of(std::uint16_t vk, bool extended) {
  const auto evdev = evdev_code_of(vk, extended);
  if (!evdev) return std::nullopt;
  return *evdev + 8u;
}

}  // namespace zr::capture::x11
