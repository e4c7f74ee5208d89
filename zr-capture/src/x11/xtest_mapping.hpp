#pragma once
// How the input records become XTest events: buttons, wheel notches and key codes. Pure.
#include <cstdint>
#include <optional>

#include "zr/capture/input_records.hpp"

namespace zr::capture::x11 {

// A wheel record above this many notches is cut to it: each notch is two X events, and a
// peer's delta of 2^31 would otherwise queue millions of them.
inline constexpr std::int32_t kMaxWheelNotches = 100;
inline constexpr std::int32_t kWheelDelta = 120;

struct ButtonEvent {
  unsigned button = 0;  // X button number
  bool press = false;
  bool operator==(const ButtonEvent&) const = default;
};

// The X button of a button record: left 1, middle 2, right 3, back 8, forward 9.
std::optional<ButtonEvent> button_event_of(const MouseInput& record);

// Wheel deltas in notches of 120 units; the remainder is kept for the next event of the axis.
class WheelNotches {
 public:
  // Whole notches of a vertical record (positive: away from the user).
  std::int32_t vertical(std::int32_t delta) { return take(vertical_carry_, delta); }
  // Whole notches of a horizontal record (positive: to the right).
  std::int32_t horizontal(std::int32_t delta) { return take(horizontal_carry_, delta); }

 private:
  static std::int32_t take(std::int32_t& carry, std::int32_t delta);
  std::int32_t vertical_carry_ = 0;
  std::int32_t horizontal_carry_ = 0;
};

// X buttons of one notch: 4 up / 5 down, 6 left / 7 right.
inline unsigned vertical_wheel_button(std::int32_t notches) { return notches > 0 ? 4 : 5; }
inline unsigned horizontal_wheel_button(std::int32_t notches) { return notches > 0 ? 7 : 6; }

// The X key code of a physical key under the evdev key codes every XKB server uses (evdev + 8).
std::optional<unsigned> x_keycode_of(std::uint16_t vk, bool extended);

}  // namespace zr::capture::x11
