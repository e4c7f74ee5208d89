#pragma once
// Key codes: the viewer page's physical key names as virtual-key codes, and the physical key
// (set-1 scan code, evdev code) behind each virtual key.
#include <cstdint>
#include <optional>
#include <string_view>

namespace zr::capture {

enum class KeyKind { Normal, Extended, Unknown };

struct VirtualKey {
  std::uint16_t vk = 0;
  KeyKind kind = KeyKind::Unknown;

  bool operator==(const VirtualKey&) const = default;
};

// "KeyA"…"KeyZ", "Digit0"…"Digit9", "Numpad0"…"Numpad9", "F1"…"F24" and the named keys;
// anything else is Unknown (vk 0).
VirtualKey key_code_to_vk(std::string_view code);

// The set-1 scan code of a US layout for a virtual key (without the E0 prefix); 0 when the key
// has none.
std::uint16_t scan_code_of(std::uint16_t vk);

// The Linux evdev code of the physical key, told apart by the extended flag where two keys
// share a virtual key (Enter and NumpadEnter); nothing for a key we do not know.
std::optional<std::uint16_t> evdev_code_of(std::uint16_t vk, bool extended);

}  // namespace zr::capture
