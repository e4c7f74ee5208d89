#include "zr/capture/row_bands.hpp"

#include <gtest/gtest.h>

namespace zr::capture {
namespace {

TEST(RowBands, AddingMergesOverlappingAndTouchingBands) {
  struct Case {
    const char* what;
    std::vector<RowBand> added;
    std::vector<RowBand> expected;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"an empty band", {{5, 0}}, {}},
      {"kept sorted", {{50, 5}, {10, 5}}, {{10, 5}, {50, 5}}},
      {"touching joins", {{10, 5}, {15, 5}}, {{10, 10}}},
      {"touching from below joins", {{15, 5}, {10, 5}}, {{10, 10}}},
      {"overlap joins", {{10, 10}, {15, 10}}, {{10, 15}}},
      {"inside changes nothing", {{10, 10}, {12, 2}}, {{10, 10}}},
      {"one band swallows several", {{0, 2}, {5, 2}, {10, 2}, {20, 2}, {1, 10}}, {{0, 12}, {20, 2}}},
      {"a gap of one row stays", {{0, 2}, {3, 2}}, {{0, 2}, {3, 2}}},
      {"the end is clamped", {{UINT32_MAX - 2, 10}}, {{UINT32_MAX - 2, 2}}},
      {"no columns adds nothing", {{5, 5, 10, 10}}, {}},
      {"columns are kept", {{5, 5, 10, 20}}, {{5, 5, 10, 20}}},
      {"merged bands span the columns of both", {{5, 5, 10, 20}, {8, 5, 30, 40}}, {{5, 8, 10, 40}}},
      {"apart, each keeps its own", {{5, 5, 10, 20}, {11, 5, 30, 40}}, {{5, 5, 10, 20}, {11, 5, 30, 40}}},
  };
  for (const Case& c : cases) {
    RowBands bands;
    for (const RowBand& b : c.added) bands.add(b.y, b.h, b.x0, b.x1);
    EXPECT_EQ(bands.bands(), c.expected) << c.what;
  }
}

TEST(RowBands, AllJoinedAndCounted) {
  EXPECT_EQ(RowBands::all(1080).bands(), (std::vector<RowBand>{{0, 1080}}));
  EXPECT_TRUE(RowBands::all(0).empty());

  RowBands bands;
  bands.add(0, 10);
  bands.add(14, 2);
  bands.add(40, 1);
  EXPECT_EQ(bands.rows(), 13u);
  EXPECT_EQ(bands.joined(3).bands(), bands.bands());
  EXPECT_EQ(bands.joined(4).bands(), (std::vector<RowBand>{{0, 16}, {40, 1}}));
  EXPECT_EQ(bands.joined(100).bands(), (std::vector<RowBand>{{0, 41}}));

  RowBands narrow;
  narrow.add(0, 2, 5, 6);
  narrow.add(4, 2, 50, 60);
  EXPECT_EQ(narrow.joined(2).bands(), (std::vector<RowBand>{{0, 6, 5, 60}}));

  RowBands more;
  more.add(16, 24);
  bands.add(more);
  EXPECT_EQ(bands.bands(), (std::vector<RowBand>{{0, 10}, {14, 27}}));
  bands.clear();
  EXPECT_TRUE(bands.empty());
}

}  // namespace
}  // namespace zr::capture
