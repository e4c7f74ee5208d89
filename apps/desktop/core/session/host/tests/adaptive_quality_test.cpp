#include <gtest/gtest.h>

#include "zr/session/host/capture_thread.hpp"

namespace zr::session {
namespace {

TEST(AdaptiveQuality, CongestedRoundsFallByEightToTheFloor) {
  AdaptiveQuality quality(85);
  const std::vector<int> expected = {77, 69, 61, 53, 45, 37, 35, 35};
  for (int want : expected) {
    quality.congested();
    EXPECT_EQ(quality.current(), want);
  }
}

TEST(AdaptiveQuality, FifteenRoomyRoundsRaiseByThreeUnderTheMaximum) {
  AdaptiveQuality quality(85);
  for (int i = 0; i < 7; ++i) quality.congested();
  ASSERT_EQ(quality.current(), 35);
  for (int round = 1; round <= 14; ++round) EXPECT_EQ(quality.roomy(50), 35) << round;
  EXPECT_EQ(quality.roomy(50), 38);
  // The counter restarted: fourteen more stay at 38, the fifteenth reaches 41.
  for (int round = 1; round <= 14; ++round) EXPECT_EQ(quality.roomy(50), 38) << round;
  EXPECT_EQ(quality.roomy(50), 41);
}

TEST(AdaptiveQuality, TheMaximumCapsEveryStep) {
  struct Case {
    int start;
    int max;
    int rounds;
    int want;
  };
  const Case cases[] = {
      {85, 85, 1, 85},   // first picture at the preset
      {85, 50, 1, 50},   // the maximum was lowered: the next round already follows it
      {48, 50, 15, 50},  // a rise stops at the maximum
      {20, 20, 30, 20},  // a low maximum is never exceeded
  };
  for (const Case& c : cases) {
    AdaptiveQuality quality(static_cast<std::uint8_t>(c.start));
    int got = 0;
    for (int i = 0; i < c.rounds; ++i) got = quality.roomy(static_cast<std::uint8_t>(c.max));
    EXPECT_EQ(got, c.want) << c.start << " max " << c.max;
  }
}

TEST(AdaptiveQuality, CongestionResetsTheRoomyCount) {
  AdaptiveQuality quality(35);
  for (int i = 0; i < 14; ++i) quality.roomy(60);
  quality.congested();  // 35 stays 35, count back to 0
  for (int i = 0; i < 14; ++i) EXPECT_EQ(quality.roomy(60), 35);
  EXPECT_EQ(quality.roomy(60), 38);
}

TEST(AdaptiveQuality, ARaisedMaximumIsFollowedAfterALongStayAtTheCeiling) {
  AdaptiveQuality quality(50);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(quality.roomy(50), 50);
  EXPECT_EQ(quality.roomy(80), 53);
}

}  // namespace
}  // namespace zr::session
