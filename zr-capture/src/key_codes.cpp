#include "zr/capture/key_codes.hpp"

#include <charconv>

namespace zr::capture {
namespace {

struct NamedKey {
  std::string_view name;
  std::uint16_t vk;
  KeyKind kind;
};

constexpr KeyKind N = KeyKind::Normal;
constexpr KeyKind E = KeyKind::Extended;

constexpr NamedKey kNamedKeys[] = {
    {"Tab", 9, N},           {"End", 35, E},          {"Home", 36, E},
    {"Space", 32, N},        {"Enter", 13, N},        {"Pause", 19, N},
    {"Equal", 187, N},       {"Comma", 188, N},       {"Minus", 189, N},
    {"Slash", 191, N},       {"Quote", 222, N},       {"Escape", 27, N},
    {"OSLeft", 91, E},       {"Delete", 46, E},       {"Insert", 45, E},
    {"PageUp", 33, E},       {"Period", 190, N},      {"IntlRo", 193, N},
    {"AltLeft", 164, N},     {"OSRight", 92, E},      {"NumpadEnter", 13, E},
    {"BracketLeft", 219, N}, {"NumpadDivide", 111, E}, {"NumpadDecimal", 110, N},
    {"AudioVolumeUp", 175, E}, {"NumpadSubtract", 109, N}, {"AudioVolumeDown", 174, E},
    {"ArrowUp", 38, E},      {"NumLock", 144, E},     {"CapsLock", 20, N},
    {"AltRight", 165, E},    {"MetaLeft", 91, E},     {"PageDown", 34, E},
    {"ShiftLeft", 160, N},   {"MetaRight", 92, E},    {"Backspace", 8, N},
    {"ArrowLeft", 37, E},    {"ArrowDown", 40, E},    {"NumpadAdd", 107, N},
    {"Semicolon", 186, N},   {"Backquote", 192, N},   {"Backslash", 220, N},
    {"ShiftRight", 161, N},  {"ArrowRight", 39, E},   {"ScrollLock", 145, N},
    {"ControlLeft", 162, N}, {"ContextMenu", 93, E},  {"PrintScreen", 44, E},
    {"ControlRight", 163, E}, {"BracketRight", 221, N}, {"IntlBackslash", 226, N},
    {"NumpadMultiply", 106, N}, {"AudioVolumeMute", 173, E},
};

// The physical key of each virtual key on a US keyboard: set-1 scan code and evdev code.
// `extended` only matters where two keys share a virtual key (Enter / NumpadEnter).
struct PhysicalKey {
  std::uint16_t vk;
  bool extended;
  std::uint16_t scan;
  std::uint16_t evdev;
};

constexpr PhysicalKey kPhysicalKeys[] = {
    // Letters A–Z.
    {0x41, false, 0x1E, 30}, {0x42, false, 0x30, 48}, {0x43, false, 0x2E, 46},
    {0x44, false, 0x20, 32}, {0x45, false, 0x12, 18}, {0x46, false, 0x21, 33},
    {0x47, false, 0x22, 34}, {0x48, false, 0x23, 35}, {0x49, false, 0x17, 23},
    {0x4A, false, 0x24, 36}, {0x4B, false, 0x25, 37}, {0x4C, false, 0x26, 38},
    {0x4D, false, 0x32, 50}, {0x4E, false, 0x31, 49}, {0x4F, false, 0x18, 24},
    {0x50, false, 0x19, 25}, {0x51, false, 0x10, 16}, {0x52, false, 0x13, 19},
    {0x53, false, 0x1F, 31}, {0x54, false, 0x14, 20}, {0x55, false, 0x16, 22},
    {0x56, false, 0x2F, 47}, {0x57, false, 0x11, 17}, {0x58, false, 0x2D, 45},
    {0x59, false, 0x15, 21}, {0x5A, false, 0x2C, 44},
    // Digits 0–9.
    {0x30, false, 0x0B, 11}, {0x31, false, 0x02, 2}, {0x32, false, 0x03, 3},
    {0x33, false, 0x04, 4}, {0x34, false, 0x05, 5}, {0x35, false, 0x06, 6},
    {0x36, false, 0x07, 7}, {0x37, false, 0x08, 8}, {0x38, false, 0x09, 9},
    {0x39, false, 0x0A, 10},
    // Numpad 0–9 and operators.
    {0x60, false, 0x52, 82}, {0x61, false, 0x4F, 79}, {0x62, false, 0x50, 80},
    {0x63, false, 0x51, 81}, {0x64, false, 0x4B, 75}, {0x65, false, 0x4C, 76},
    {0x66, false, 0x4D, 77}, {0x67, false, 0x47, 71}, {0x68, false, 0x48, 72},
    {0x69, false, 0x49, 73}, {106, false, 0x37, 55}, {107, false, 0x4E, 78},
    {109, false, 0x4A, 74}, {110, false, 0x53, 83}, {111, true, 0x35, 98},
    {13, true, 0x1C, 96},
    // F1–F24.
    {112, false, 0x3B, 59}, {113, false, 0x3C, 60}, {114, false, 0x3D, 61},
    {115, false, 0x3E, 62}, {116, false, 0x3F, 63}, {117, false, 0x40, 64},
    {118, false, 0x41, 65}, {119, false, 0x42, 66}, {120, false, 0x43, 67},
    {121, false, 0x44, 68}, {122, false, 0x57, 87}, {123, false, 0x58, 88},
    {124, false, 0x64, 183}, {125, false, 0x65, 184}, {126, false, 0x66, 185},
    {127, false, 0x67, 186}, {128, false, 0x68, 187}, {129, false, 0x69, 188},
    {130, false, 0x6A, 189}, {131, false, 0x6B, 190}, {132, false, 0x6C, 191},
    {133, false, 0x6D, 192}, {134, false, 0x6E, 193}, {135, false, 0x76, 194},
    // Named keys.
    {9, false, 0x0F, 15}, {13, false, 0x1C, 28}, {8, false, 0x0E, 14},
    {27, false, 0x01, 1}, {32, false, 0x39, 57}, {19, false, 0x45, 119},
    {20, false, 0x3A, 58}, {144, true, 0x45, 69}, {145, false, 0x46, 70},
    {44, true, 0x37, 99}, {33, true, 0x49, 104}, {34, true, 0x51, 109},
    {35, true, 0x4F, 107}, {36, true, 0x47, 102}, {37, true, 0x4B, 105},
    {38, true, 0x48, 103}, {39, true, 0x4D, 106}, {40, true, 0x50, 108},
    {45, true, 0x52, 110}, {46, true, 0x53, 111}, {91, true, 0x5B, 125},
    {92, true, 0x5C, 126}, {93, true, 0x5D, 127}, {160, false, 0x2A, 42},
    {161, false, 0x36, 54}, {162, false, 0x1D, 29}, {163, true, 0x1D, 97},
    {164, false, 0x38, 56}, {165, true, 0x38, 100}, {173, true, 0x20, 113},
    {174, true, 0x2E, 114}, {175, true, 0x30, 115}, {186, false, 0x27, 39},
    {187, false, 0x0D, 13}, {188, false, 0x33, 51}, {189, false, 0x0C, 12},
    {190, false, 0x34, 52}, {191, false, 0x35, 53}, {192, false, 0x29, 41},
    {193, false, 0x73, 89}, {219, false, 0x1A, 26}, {220, false, 0x2B, 43},
    {221, false, 0x1B, 27}, {222, false, 0x28, 40}, {226, false, 0x56, 86},
};

// An unsigned 16-bit decimal number, an optional leading "+" allowed; nothing else.
std::optional<std::uint16_t> read_u16(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint16_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

VirtualKey key_code_to_vk(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return {static_cast<std::uint16_t>(code[3]), KeyKind::Normal};
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return {static_cast<std::uint16_t>(code[5]), KeyKind::Normal};
  }
  if (code.starts_with("Numpad")) {
    if (auto n = read_u16(code.substr(6)); n && *n < 10) {
      return {static_cast<std::uint16_t>(0x60 + *n), KeyKind::Normal};
    }
  }
  if (code.starts_with("F")) {
    if (auto n = read_u16(code.substr(1)); n && *n >= 1 && *n <= 24) {
      return {static_cast<std::uint16_t>(111 + *n), KeyKind::Normal};
    }
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.name == code) return {key.vk, key.kind};
  }
  return {0, KeyKind::Unknown};
}

std::uint16_t scan_code_of(std::uint16_t vk) {
  for (const PhysicalKey& key : kPhysicalKeys) {
    if (key.vk == vk) return key.scan;
  }
  return 0;
}

std::optional<std::uint16_t> evdev_code_of(std::uint16_t vk, bool extended) {
  const PhysicalKey* fallback = nullptr;
  for (const PhysicalKey& key : kPhysicalKeys) {
    if (key.vk != vk) continue;
    if (key.extended == extended) return key.evdev;
    if (!fallback) fallback = &key;
  }
  // Keys whose virtual key alone names them (right Ctrl sent without the flag, say).
  if (fallback) return fallback->evdev;
  return std::nullopt;
}

}  // namespace zr::capture
