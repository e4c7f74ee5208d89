#pragma once
// A fake injector that records every call, for tests without a display. Thread-safe.
#include <cstdint>
#include <mutex>
#include <variant>
#include <vector>

#include "zr/capture/input_injector.hpp"

namespace zr::capture {

struct KeyCall {
  std::uint16_t vk = 0;
  bool extended = false;
  bool down = false;
  bool operator==(const KeyCall&) const = default;
};
struct MoveCall {
  std::int32_t x = 0, y = 0;
  bool operator==(const MoveCall&) const = default;
};
struct ButtonCall {
  std::uint8_t button = 0;
  bool down = false;
  std::int32_t x = 0, y = 0;
  bool operator==(const ButtonCall&) const = default;
};
struct WheelCall {
  std::int32_t dx = 0, dy = 0, x = 0, y = 0;
  bool operator==(const WheelCall&) const = default;
};
struct ReleaseModifiersCall {
  bool operator==(const ReleaseModifiersCall&) const = default;
};

using InjectedInput = std::variant<KeyCall, MoveCall, ButtonCall, WheelCall, ReleaseModifiersCall>;

class FakeInjector : public InputInjector {
 public:
  void inject_key(std::uint16_t vk, bool extended, bool down) override;
  void inject_mouse_move(std::int32_t x, std::int32_t y) override;
  void inject_mouse_button(std::uint8_t button, bool down, std::int32_t x, std::int32_t y) override;
  void inject_wheel(std::int32_t dx, std::int32_t dy, std::int32_t x, std::int32_t y) override;
  void release_modifiers() override;

  std::vector<InjectedInput> calls() const;
  void clear();

 private:
  void record(InjectedInput call);

  mutable std::mutex mutex_;
  std::vector<InjectedInput> calls_;
};

}  // namespace zr::capture
