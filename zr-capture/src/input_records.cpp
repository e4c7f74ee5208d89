#include "zr/capture/input_records.hpp"

#include <algorithm>

#include "zr/capture/key_codes.hpp"

namespace zr::capture {
namespace {

constexpr std::uint32_t kAbsoluteMove =
    mouse_flags::kMove | mouse_flags::kVirtualDesk | mouse_flags::kAbsolute;

MouseInput at(std::int32_t x, std::int32_t y, const VirtualScreen& screen, std::uint32_t flags,
              std::int32_t data) {
  MouseInput input;
  input.dx = normalise_axis(x, screen.x, screen.w);
  input.dy = normalise_axis(y, screen.y, screen.h);
  input.mouse_data = data;
  input.flags = flags;
  return input;
}

}  // namespace

std::int32_t normalise_axis(std::int32_t coord, std::int32_t origin, std::int32_t size) {
  // Wide arithmetic: a peer's coordinate far off the desktop must clamp, not overflow.
  const std::int64_t d = std::int64_t{coord} - std::int64_t{origin};
  const std::int64_t divisor = size >= 2 ? std::int64_t{size} - 1 : 1;
  const std::int64_t n = d * 65535 / divisor;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, 0, 65535));
}

KeyboardInput key_record(std::uint16_t vk, bool extended, bool down) {
  KeyboardInput input;
  input.vk = vk;
  input.scan = scan_code_of(vk);
  input.flags = (extended ? key_flags::kExtended : 0) | (down ? 0 : key_flags::kKeyUp);
  return input;
}

MouseInput mouse_move_record(std::int32_t x, std::int32_t y, const VirtualScreen& screen) {
  return at(x, y, screen, kAbsoluteMove, 0);
}

std::optional<MouseInput> mouse_button_record(std::uint8_t button, bool down, std::int32_t x,
                                              std::int32_t y, const VirtualScreen& screen) {
  using namespace mouse_flags;
  switch (button) {
    case 0: return at(x, y, screen, kAbsoluteMove | (down ? kLeftDown : kLeftUp), 0);
    case 1: return at(x, y, screen, kAbsoluteMove | (down ? kMiddleDown : kMiddleUp), 0);
    case 2: return at(x, y, screen, kAbsoluteMove | (down ? kRightDown : kRightUp), 0);
    case 3: return at(x, y, screen, kAbsoluteMove | (down ? kXDown : kXUp), kXButton1);
    case 4: return at(x, y, screen, kAbsoluteMove | (down ? kXDown : kXUp), kXButton2);
    default: return std::nullopt;
  }
}

std::vector<MouseInput> wheel_records(std::int32_t dx, std::int32_t dy, std::int32_t x,
                                      std::int32_t y, const VirtualScreen& screen) {
  std::vector<MouseInput> inputs;
  if (dy != 0) inputs.push_back(at(x, y, screen, kAbsoluteMove | mouse_flags::kWheel, dy));
  if (dx != 0) inputs.push_back(at(x, y, screen, kAbsoluteMove | mouse_flags::kHWheel, dx));
  return inputs;
}

std::array<KeyboardInput, 8> release_modifier_records() {
  constexpr std::array<std::uint16_t, 8> kModifiers{160, 161, 162, 163, 164, 165, 91, 92};
  std::array<KeyboardInput, 8> inputs;
  for (std::size_t i = 0; i < kModifiers.size(); ++i) inputs[i] = key_record(kModifiers[i], false, false);
  return inputs;
}

}  // namespace zr::capture
