// The waiting room of unproven connections: its cap, who is pushed out, and leaving.
#include "zr/base/waiting_room.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zr {
namespace {

class WaitingRoomTest : public ::testing::Test {
 protected:
  // A place whose push-out records its name.
  WaitingRoom::Place enter(WaitingRoom& room, const std::string& name) {
    return room.enter([this, name] { pushed_out.push_back(name); });
  }
  std::vector<std::string> pushed_out;
};

TEST_F(WaitingRoomTest, ANewcomerToAFullRoomPushesOutTheOneWaitingLongest) {
  WaitingRoom room(2);
  auto a = enter(room, "a");
  auto b = enter(room, "b");
  EXPECT_TRUE(pushed_out.empty());
  auto c = enter(room, "c");
  EXPECT_EQ(pushed_out, std::vector<std::string>{"a"});
  EXPECT_EQ(room.waiting(), 2u);

  // A connection that has shown it belongs leaves and makes room without pushing anyone.
  b.leave();
  b.leave();
  EXPECT_EQ(room.waiting(), 1u);
  auto d = enter(room, "d");
  EXPECT_EQ(pushed_out, std::vector<std::string>{"a"});
  auto e = enter(room, "e");
  EXPECT_EQ(pushed_out, (std::vector<std::string>{"a", "c"}));

  // The pushed-out one's own leave changes nothing for the others.
  a.leave();
  c = {};
  EXPECT_EQ(room.waiting(), 2u);
}

TEST_F(WaitingRoomTest, PlacesLeaveWhenTheyEndOrMoveAndMayOutliveTheRoom) {
  auto room = std::make_unique<WaitingRoom>(0);  // counts as one
  {
    auto a = enter(*room, "a");
    WaitingRoom::Place moved = std::move(a);
    a.leave();  // the moved-from place holds nothing
    EXPECT_EQ(room->waiting(), 1u);
  }
  EXPECT_EQ(room->waiting(), 0u);
  auto b = enter(*room, "b");
  auto c = enter(*room, "c");
  EXPECT_EQ(pushed_out, std::vector<std::string>{"b"});
  room.reset();
  c.leave();  // the room is gone: nothing to do
  EXPECT_EQ(pushed_out, std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace zr
