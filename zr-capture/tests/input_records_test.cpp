#include "zr/capture/input_records.hpp"

#include <gtest/gtest.h>

namespace zr::capture {
namespace {

const VirtualScreen kHd{0, 0, 1920, 1080};

TEST(NormaliseAxis, ScalesTruncatesAndClamps) {
  struct Case {
    std::int32_t coord, origin, size, expected;
  };
  const std::vector<Case> cases = {
      {0, 0, 1920, 0},        {1919, 0, 1920, 65535}, {960, 0, 1920, 32784}, {1, 0, 1920, 34},
      {-5, 0, 1920, 0},       {5000, 0, 1920, 65535}, {0, -1920, 3840, 32776}, {-1920, -1920, 3840, 0},
      {1919, -1920, 3840, 65535}, {0, 0, 1, 0},       {1, 0, 1, 65535},      {1, 0, 0, 65535},
      {INT32_MIN, INT32_MAX, 1920, 0}, {INT32_MAX, INT32_MIN, 1920, 65535},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalise_axis(c.coord, c.origin, c.size), c.expected) << c.coord << " " << c.origin << " " << c.size;
  }
}

TEST(InputRecords, Keys) {
  EXPECT_EQ(key_record(0x51, false, true), (KeyboardInput{0x51, 0x10, 0x0000}));
  EXPECT_EQ(key_record(0x51, false, false), (KeyboardInput{0x51, 0x10, 0x0002}));
  EXPECT_EQ(key_record(38, true, true), (KeyboardInput{38, 0x48, 0x0001}));
  EXPECT_EQ(key_record(38, true, false), (KeyboardInput{38, 0x48, 0x0003}));
  EXPECT_EQ(key_record(13, true, true).scan, 0x1C);
}

TEST(InputRecords, MoveAndButtons) {
  EXPECT_EQ(mouse_move_record(960, 1079, kHd), (MouseInput{32784, 65535, 0, 0xC001}));

  struct Case {
    std::uint8_t button;
    bool down;
    std::uint32_t flags;
    std::int32_t data;
  };
  const std::vector<Case> cases = {
      {0, true, 0xC003, 0}, {0, false, 0xC005, 0}, {1, true, 0xC021, 0}, {1, false, 0xC041, 0},
      {2, true, 0xC009, 0}, {2, false, 0xC011, 0}, {3, true, 0xC081, 1}, {3, false, 0xC101, 1},
      {4, true, 0xC081, 2}, {4, false, 0xC101, 2},
  };
  for (const Case& c : cases) {
    const auto record = mouse_button_record(c.button, c.down, 1919, 0, kHd);
    ASSERT_TRUE(record) << int(c.button);
    EXPECT_EQ(*record, (MouseInput{65535, 0, c.data, c.flags})) << int(c.button) << c.down;
  }
  EXPECT_FALSE(mouse_button_record(5, true, 0, 0, kHd));
  EXPECT_FALSE(mouse_button_record(255, false, 0, 0, kHd));
}

TEST(InputRecords, Wheel) {
  EXPECT_TRUE(wheel_records(0, 0, 10, 10, kHd).empty());
  EXPECT_EQ(wheel_records(0, 120, 0, 0, kHd), (std::vector<MouseInput>{{0, 0, 120, 0xC801}}));
  EXPECT_EQ(wheel_records(-240, 0, 0, 0, kHd), (std::vector<MouseInput>{{0, 0, -240, 0xD001}}));
  EXPECT_EQ(wheel_records(7, -3, 1919, 1079, kHd),
            (std::vector<MouseInput>{{65535, 65535, -3, 0xC801}, {65535, 65535, 7, 0xD001}}));
}

TEST(InputRecords, ReleaseModifiers) {
  const auto records = release_modifier_records();
  const std::uint16_t vks[] = {160, 161, 162, 163, 164, 165, 91, 92};
  const std::uint16_t scans[] = {0x2A, 0x36, 0x1D, 0x1D, 0x38, 0x38, 0x5B, 0x5C};
  for (std::size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i], (KeyboardInput{vks[i], scans[i], 0x0002})) << i;
  }
}

}  // namespace
}  // namespace zr::capture
