#include "x11/xtest_mapping.hpp"

#include <gtest/gtest.h>

namespace zr::capture::x11 {
namespace {

const VirtualScreen kScreen{0, 0, 800, 600};

TEST(XTestMapping, ButtonsOfRecords) {
  struct Case {
    std::uint8_t button;
    bool down;
    unsigned x_button;
  };
  const std::vector<Case> cases = {{0, true, 1}, {0, false, 1}, {1, true, 2}, {1, false, 2}, {2, true, 3},
                                   {2, false, 3}, {3, true, 8},  {3, false, 8}, {4, true, 9}, {4, false, 9}};
  for (const Case& c : cases) {
    const auto record = mouse_button_record(c.button, c.down, 0, 0, kScreen);
    ASSERT_TRUE(record);
    EXPECT_EQ(button_event_of(*record), (ButtonEvent{c.x_button, c.down})) << int(c.button);
  }
  EXPECT_FALSE(button_event_of(mouse_move_record(1, 1, kScreen)));
  MouseInput odd{0, 0, 7, mouse_flags::kXDown};
  EXPECT_FALSE(button_event_of(odd));
}

TEST(XTestMapping, WheelNotchesCarryTheRemainder) {
  struct Step {
    std::int32_t delta;
    std::int32_t notches;
  };
  const std::vector<Step> steps = {{120, 1}, {240, 2}, {60, 0}, {60, 1}, {-30, 0}, {-100, -1},
                                   {-10, 0}, {-120, -1}, {20, 0}, {119, 0}, {1, 1}};
  WheelNotches wheel;
  for (const Step& s : steps) EXPECT_EQ(wheel.vertical(s.delta), s.notches) << s.delta;
  // The axes carry separately.
  WheelNotches both;
  EXPECT_EQ(both.vertical(100), 0);
  EXPECT_EQ(both.horizontal(100), 0);
  EXPECT_EQ(both.vertical(20), 1);
  EXPECT_EQ(both.horizontal(-100), 0);
}

TEST(XTestMapping, HugeWheelDeltasAreCut) {
  WheelNotches wheel;
  EXPECT_EQ(wheel.vertical(INT32_MAX), kMaxWheelNotches);
  EXPECT_EQ(wheel.vertical(INT32_MIN), -kMaxWheelNotches);
  EXPECT_EQ(wheel.horizontal(INT32_MIN), -kMaxWheelNotches);
  EXPECT_EQ(wheel.horizontal(INT32_MIN), -kMaxWheelNotches);
}

TEST(XTestMapping, WheelButtonsAndKeycodes) {
  EXPECT_EQ(vertical_wheel_button(1), 4u);   // away from the user
  EXPECT_EQ(vertical_wheel_button(-1), 5u);
  EXPECT_EQ(horizontal_wheel_button(1), 7u);  // right
  EXPECT_EQ(horizontal_wheel_button(-1), 6u);
  EXPECT_EQ(x_keycode_of(0x51, false), 24u);  // Q
  EXPECT_EQ(x_keycode_of(13, false), 36u);    // Return
  EXPECT_EQ(x_keycode_of(13, true), 104u);    // KP_Enter
  EXPECT_EQ(x_keycode_of(0xFF, false), std::nullopt);
}

}  // namespace
}  // namespace zr::capture::x11
