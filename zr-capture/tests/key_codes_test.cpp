#include "zr/capture/key_codes.hpp"

#include <gtest/gtest.h>

namespace zr::capture {
namespace {

constexpr KeyKind N = KeyKind::Normal;
constexpr KeyKind E = KeyKind::Extended;
constexpr KeyKind U = KeyKind::Unknown;

TEST(KeyCodeToVk, Rules) {
  struct Case {
    const char* code;
    std::uint16_t vk;
    KeyKind kind;
  };
  const std::vector<Case> cases = {
      {"KeyQ", 0x51, N}, {"KeyA", 0x41, N}, {"KeyZ", 0x5A, N}, {"Keyq", 0, U}, {"KeyAB", 0, U}, {"Key", 0, U},
      {"Digit7", 0x37, N}, {"Digit0", 0x30, N}, {"Digit", 0, U}, {"Digit10", 0, U},
      {"Numpad5", 0x65, N}, {"Numpad+5", 0x65, N}, {"Numpad0", 0x60, N}, {"Numpad9", 0x69, N},
      {"Numpad10", 0, U}, {"Numpad+", 0, U}, {"Numpad-1", 0, U}, {"Numpad05", 0x65, N},
      {"Numpad99999", 0, U}, {"Numpad 5", 0, U}, {"NumpadAdd", 107, N},
      {"F1", 112, N}, {"F24", 135, N}, {"F0", 0, U}, {"F25", 0, U}, {"F+3", 114, N}, {"F", 0, U},
      {"F65536", 0, U}, {"F3x", 0, U},
      {"NumpadEnter", 13, E}, {"Enter", 13, N}, {"enter", 0, U}, {"", 0, U},
      {"Tab", 9, N}, {"End", 35, E}, {"Home", 36, E}, {"Space", 32, N}, {"Pause", 19, N},
      {"Equal", 187, N}, {"Comma", 188, N}, {"Minus", 189, N}, {"Slash", 191, N}, {"Quote", 222, N},
      {"Escape", 27, N}, {"OSLeft", 91, E}, {"Delete", 46, E}, {"Insert", 45, E}, {"PageUp", 33, E},
      {"Period", 190, N}, {"IntlRo", 193, N}, {"AltLeft", 164, N}, {"OSRight", 92, E},
      {"BracketLeft", 219, N}, {"NumpadDivide", 111, E}, {"NumpadDecimal", 110, N},
      {"AudioVolumeUp", 175, E}, {"NumpadSubtract", 109, N}, {"AudioVolumeDown", 174, E},
      {"ArrowUp", 38, E}, {"NumLock", 144, E}, {"CapsLock", 20, N}, {"AltRight", 165, E},
      {"MetaLeft", 91, E}, {"PageDown", 34, E}, {"ShiftLeft", 160, N}, {"MetaRight", 92, E},
      {"Backspace", 8, N}, {"ArrowLeft", 37, E}, {"ArrowDown", 40, E}, {"Semicolon", 186, N},
      {"Backquote", 192, N}, {"Backslash", 220, N}, {"ShiftRight", 161, N}, {"ArrowRight", 39, E},
      {"ScrollLock", 145, N}, {"ControlLeft", 162, N}, {"ContextMenu", 93, E}, {"PrintScreen", 44, E},
      {"ControlRight", 163, E}, {"BracketRight", 221, N}, {"IntlBackslash", 226, N},
      {"NumpadMultiply", 106, N}, {"AudioVolumeMute", 173, E},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_code_to_vk(c.code), (VirtualKey{c.vk, c.kind})) << c.code;
  }
}

TEST(PhysicalKeys, ScanAndEvdevCodes) {
  struct Case {
    std::uint16_t vk;
    bool extended;
    std::uint16_t scan;
    std::optional<std::uint16_t> evdev;
  };
  const std::vector<Case> cases = {
      {0x51, false, 0x10, 16},   // Q
      {0x41, false, 0x1E, 30},   // A
      {0x30, false, 0x0B, 11},   // 0
      {0x31, false, 0x02, 2},    // 1
      {13, false, 0x1C, 28},     // Enter
      {13, true, 0x1C, 96},      // NumpadEnter
      {160, false, 0x2A, 42},    // left Shift
      {163, true, 0x1D, 97},     // right Ctrl
      {163, false, 0x1D, 97},    // right Ctrl without the flag is still right Ctrl
      {165, false, 0x38, 100},   // right Alt
      {91, false, 0x5B, 125},    // left Windows
      {92, false, 0x5C, 126},    // right Windows
      {38, true, 0x48, 103},     // ArrowUp
      {0x65, false, 0x4C, 76},   // Numpad5
      {112, false, 0x3B, 59},    // F1
      {123, false, 0x58, 88},    // F12
      {135, false, 0x76, 194},   // F24
      {193, false, 0x73, 89},    // IntlRo
      {226, false, 0x56, 86},    // IntlBackslash
      {0, false, 0, std::nullopt},
      {0x07, false, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan_code_of(c.vk), c.scan) << c.vk;
    EXPECT_EQ(evdev_code_of(c.vk, c.extended), c.evdev) << c.vk << (c.extended ? " ext" : "");
  }
}

// Every key the page can name reaches a physical key.
TEST(PhysicalKeys, EveryNamedKeyHasOne) {
  std::vector<std::string> names = {"Tab", "End", "Home", "Space", "Enter", "Pause", "Equal", "Comma",
      "Minus", "Slash", "Quote", "Escape", "OSLeft", "Delete", "Insert", "PageUp", "Period", "IntlRo",
      "AltLeft", "OSRight", "NumpadEnter", "BracketLeft", "NumpadDivide", "NumpadDecimal", "AudioVolumeUp",
      "NumpadSubtract", "AudioVolumeDown", "ArrowUp", "NumLock", "CapsLock", "AltRight", "MetaLeft",
      "PageDown", "ShiftLeft", "MetaRight", "Backspace", "ArrowLeft", "ArrowDown", "NumpadAdd", "Semicolon",
      "Backquote", "Backslash", "ShiftRight", "ArrowRight", "ScrollLock", "ControlLeft", "ContextMenu",
      "PrintScreen", "ControlRight", "BracketRight", "IntlBackslash", "NumpadMultiply", "AudioVolumeMute"};
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string("Key") + c);
  for (char c = '0'; c <= '9'; ++c) names.push_back(std::string("Digit") + c);
  for (char c = '0'; c <= '9'; ++c) names.push_back(std::string("Numpad") + c);
  for (int f = 1; f <= 24; ++f) names.push_back("F" + std::to_string(f));
  for (const std::string& name : names) {
    const VirtualKey key = key_code_to_vk(name);
    ASSERT_NE(key.kind, KeyKind::Unknown) << name;
    EXPECT_TRUE(evdev_code_of(key.vk, key.kind == KeyKind::Extended).has_value()) << name;
    EXPECT_NE(scan_code_of(key.vk), 0) << name;
  }
}

}  // namespace
}  // namespace zr::capture
