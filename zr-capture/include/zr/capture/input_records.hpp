#pragma once
// Input records: each injected mouse or keyboard event as one record with the flags, data and
// normalised absolute position of the system's input stream. Pure; the backends apply them.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zr::capture {

namespace mouse_flags {
inline constexpr std::uint32_t kMove = 0x0001;
inline constexpr std::uint32_t kLeftDown = 0x0002;
inline constexpr std::uint32_t kLeftUp = 0x0004;
inline constexpr std::uint32_t kRightDown = 0x0008;
inline constexpr std::uint32_t kRightUp = 0x0010;
inline constexpr std::uint32_t kMiddleDown = 0x0020;
inline constexpr std::uint32_t kMiddleUp = 0x0040;
inline constexpr std::uint32_t kXDown = 0x0080;
inline constexpr std::uint32_t kXUp = 0x0100;
inline constexpr std::uint32_t kWheel = 0x0800;
inline constexpr std::uint32_t kHWheel = 0x1000;
inline constexpr std::uint32_t kVirtualDesk = 0x4000;
inline constexpr std::uint32_t kAbsolute = 0x8000;
}  // namespace mouse_flags

namespace key_flags {
inline constexpr std::uint32_t kExtended = 0x0001;
inline constexpr std::uint32_t kKeyUp = 0x0002;
}  // namespace key_flags

inline constexpr std::int32_t kXButton1 = 1;  // back
inline constexpr std::int32_t kXButton2 = 2;  // forward

struct MouseInput {
  std::int32_t dx = 0;  // normalised absolute position, 0…65535
  std::int32_t dy = 0;
  std::int32_t mouse_data = 0;  // wheel delta or X button number
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;

  bool operator==(const MouseInput&) const = default;
};

struct KeyboardInput {
  std::uint16_t vk = 0;
  std::uint16_t scan = 0;
  std::uint32_t flags = 0;
  std::uint32_t time = 0;
  std::uint64_t extra_info = 0;

  bool operator==(const KeyboardInput&) const = default;
};

// The whole desktop: origin and size in desktop pixels.
struct VirtualScreen {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
};

// One axis of a desktop coordinate scaled to 0…65535 over the virtual screen (truncated toward
// zero, then clamped).
std::int32_t normalise_axis(std::int32_t coord, std::int32_t origin, std::int32_t size);

KeyboardInput key_record(std::uint16_t vk, bool extended, bool down);
MouseInput mouse_move_record(std::int32_t x, std::int32_t y, const VirtualScreen& screen);
// Buttons 0 left, 1 middle, 2 right, 3 back, 4 forward; nothing for any other value.
std::optional<MouseInput> mouse_button_record(std::uint8_t button, bool down, std::int32_t x,
                                              std::int32_t y, const VirtualScreen& screen);
// Vertical record first (when dy ≠ 0), then horizontal (when dx ≠ 0); deltas unscaled.
std::vector<MouseInput> wheel_records(std::int32_t dx, std::int32_t dy, std::int32_t x,
                                      std::int32_t y, const VirtualScreen& screen);
// Key-up of left/right Shift, Ctrl, Alt and Windows keys, in that order, without extended flag.
std::array<KeyboardInput, 8> release_modifier_records();

}  // namespace zr::capture
