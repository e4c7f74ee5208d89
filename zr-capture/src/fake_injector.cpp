#include "zr/capture/fake_injector.hpp"

namespace zr::capture {

void FakeInjector::inject_key(std::uint16_t vk, bool extended, bool down) {
  record(KeyCall{vk, extended, down});
}
void FakeInjector::inject_mouse_move(std::int32_t x, std::int32_t y) { record(MoveCall{x, y}); }
void FakeInjector::inject_mouse_button(std::uint8_t button, bool down, std::int32_t x, std::int32_t y) {
  record(ButtonCall{button, down, x, y});
}
void FakeInjector::inject_wheel(std::int32_t dx, std::int32_t dy, std::int32_t x, std::int32_t y) {
  record(WheelCall{dx, dy, x, y});
}
void FakeInjector::release_modifiers() { record(ReleaseModifiersCall{}); }

std::vector<InjectedInput> FakeInjector::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
void FakeInjector::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}
void FakeInjector::record(InjectedInput call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

}  // namespace zr::capture
