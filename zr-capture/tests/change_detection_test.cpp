#include "zr/capture/change_detection.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "frame_fixture.hpp"

namespace zr::capture {
namespace {

using test::TestFrame;

// A committed reference of `base`, then the rectangles of `changed` against it.
std::vector<DirtyRect> diff(const TestFrame& base, const TestFrame& changed) {
  ReferenceFrame reference = ReferenceFrame::for_size(base.width, base.height);
  EXPECT_EQ(dirty_rects(reference, base.view()).size(), 1u);
  reference.commit(base.view());
  EXPECT_FALSE(reference.invalid);
  return dirty_rects(reference, changed.view());
}

TEST(DirtyRects, ExamplesFromChangedTiles) {
  struct Case {
    const char* what;
    std::uint32_t w, h;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> changed_pixels;
    std::vector<DirtyRect> expected;
  };
  const std::vector<Case> cases = {
      {"nothing changed", 1920, 1080, {}, {}},
      {"one pixel at (70, 10)", 1920, 1080, {{70, 10}}, {{64, 0, 64, 64}}},
      {"narrower second run is not merged", 1920, 1080, {{1, 1}, {65, 1}, {1, 65}},
       {{0, 0, 128, 64}, {0, 64, 64, 64}}},
      {"columns 2-3 over rows 0-2 merge", 1920, 1080,
       {{130, 5}, {200, 5}, {128, 64}, {255, 127}, {140, 150}, {250, 190}},
       {{128, 0, 128, 192}}},
      {"edge tile of 1366 wide is 22", 1366, 768, {{1365, 0}}, {{1344, 0, 22, 64}}},
      {"bottom edge tile is short", 1366, 768, {{0, 767}}, {{0, 704, 64, 64}}},
      {"last row of 1080 is 56 high", 1920, 1080, {{0, 1079}}, {{0, 1024, 64, 56}}},
      {"two runs in one row", 1920, 1080, {{0, 0}, {300, 0}}, {{0, 0, 64, 64}, {256, 0, 64, 64}}},
      {"a gap row stops the merge", 640, 320, {{0, 0}, {0, 128}}, {{0, 0, 64, 64}, {0, 128, 64, 64}}},
      {"change in the last pixel row of a tile", 128, 128, {{10, 63}}, {{0, 0, 64, 64}}},
      {"tiny frame", 3, 2, {{2, 1}}, {{0, 0, 3, 2}}},
  };
  for (const Case& c : cases) {
    TestFrame base(c.w, c.h);
    TestFrame changed = base;
    for (auto [x, y] : c.changed_pixels) changed.set(x, y, 0x00FF00FF);
    EXPECT_EQ(diff(base, changed), c.expected) << c.what;
  }
}

TEST(DirtyRects, InvalidReferenceGivesFullFrameUntilCommit) {
  TestFrame frame(1366, 768);
  ReferenceFrame reference = ReferenceFrame::for_size(1366, 768);
  const std::vector<DirtyRect> full = {{0, 0, 1366, 768}};

  EXPECT_EQ(dirty_rects(reference, frame.view()), full);  // empty buffer: reset to this size
  EXPECT_EQ(reference.buffer.size(), frame.data.size());
  EXPECT_TRUE(reference.invalid);
  EXPECT_EQ(dirty_rects(reference, frame.view()), full);  // still invalid, nothing changed
  reference.commit(frame.view());
  EXPECT_TRUE(dirty_rects(reference, frame.view()).empty());

  reference.invalid = true;  // a key-frame request
  EXPECT_EQ(dirty_rects(reference, frame.view()), full);
  EXPECT_EQ(dirty_rects(reference, frame.view()), full);
  reference.commit(frame.view());
  EXPECT_TRUE(dirty_rects(reference, frame.view()).empty());
}

TEST(DirtyRects, NewSizeReplacesTheReference) {
  TestFrame small(640, 480);
  ReferenceFrame reference = ReferenceFrame::for_size(640, 480);
  (void)dirty_rects(reference, small.view());
  reference.commit(small.view());

  TestFrame large(800, 600);
  EXPECT_EQ(dirty_rects(reference, large.view()), (std::vector<DirtyRect>{{0, 0, 800, 600}}));
  EXPECT_EQ(reference.width, 800u);
  EXPECT_EQ(reference.height, 600u);
  EXPECT_EQ(reference.buffer.size(), large.data.size());
  EXPECT_TRUE(reference.invalid);
}

TEST(ReferenceFrame, CommitNeedsMatchingSizes) {
  TestFrame frame(64, 64);
  frame.set(3, 3, 0xFFFFFFFF);
  ReferenceFrame reference = ReferenceFrame::for_size(64, 64);
  reference.commit(frame.view());  // empty buffer: nothing happens
  EXPECT_TRUE(reference.buffer.empty());
  EXPECT_TRUE(reference.invalid);

  (void)dirty_rects(reference, frame.view());
  reference.commit(frame.view());
  EXPECT_EQ(reference.buffer, frame.data);
  EXPECT_FALSE(reference.invalid);
}

TEST(ReferenceFrame, CommitOfSentRectanglesCopiesOnlyThemUnlessInvalid) {
  TestFrame base(200, 130);
  for (std::size_t i = 0; i < base.data.size(); ++i) base.data[i] = static_cast<std::uint8_t>(i * 7);
  TestFrame changed = base;
  changed.fill({0, 0, 200, 130}, 0x00102030);

  // Invalid (nothing delivered yet): the whole frame is copied whatever was sent.
  ReferenceFrame reference = ReferenceFrame::for_size(200, 130);
  (void)dirty_rects(reference, base.view());
  reference.commit(base.view(), {{0, 0, 64, 64}});
  EXPECT_EQ(reference.buffer, base.data);
  EXPECT_FALSE(reference.invalid);

  // Valid: only the sent tiles are copied; a rectangle outside the frame is skipped.
  reference.commit(changed.view(), {{64, 64, 64, 66}, {190, 0, 64, 64}});
  for (std::uint32_t y = 0; y < 130; ++y) {
    for (std::uint32_t x = 0; x < 200; ++x) {
      const bool sent = x >= 64 && x < 128 && y >= 64;
      const TestFrame& want = sent ? changed : base;
      ASSERT_EQ(std::memcmp(reference.buffer.data() + (y * 200 + x) * 4, want.data.data() + (y * 200 + x) * 4, 4), 0)
          << x << "," << y;
    }
  }
}

TEST(DirtyRects, OnlyWhereTheFrameMayDifferIsCompared) {
  TestFrame base(256, 256);
  TestFrame changed = base;
  changed.set(10, 10, 0xFFFFFFFF);   // tile row 0
  changed.set(10, 130, 0xFFFFFFFF);  // tile row 2
  struct Case {
    const char* what;
    std::vector<RowBand> may_differ;
    std::vector<DirtyRect> expected;
  };
  const std::vector<Case> cases = {
      {"every row", {{0, 256}}, {{0, 0, 64, 64}, {0, 128, 64, 64}}},
      {"exactly the changed rows", {{10, 1}, {130, 1}}, {{0, 0, 64, 64}, {0, 128, 64, 64}}},
      {"one band over two tile rows", {{60, 80}}, {{0, 128, 64, 64}}},
      {"rows without a change", {{11, 100}}, {}},
      {"nothing", {}, {}},
      {"a band beyond the frame", {{300, 10}}, {}},
      {"the changed columns", {{10, 1, 10, 11}, {130, 1, 0, 64}}, {{0, 0, 64, 64}, {0, 128, 64, 64}}},
      {"other columns", {{0, 256, 64, 256}}, {}},
      {"columns beyond the frame", {{0, 256, 300, 400}}, {}},
  };
  for (const Case& c : cases) {
    ReferenceFrame reference = ReferenceFrame::for_size(256, 256);
    (void)dirty_rects(reference, base.view());
    reference.commit(base.view());
    RowBands bands;
    for (const RowBand& b : c.may_differ) bands.add(b.y, b.h, b.x0, b.x1);
    EXPECT_EQ(dirty_rects(reference, changed.view(), bands), c.expected) << c.what;
  }
}

TEST(DirtyRects, InconsistentFrameGivesNothingAndKeepsReference) {
  TestFrame frame(64, 64);
  ReferenceFrame reference = ReferenceFrame::for_size(64, 64);
  const CapturedFrame short_frame{ByteView(frame.data).first(100), 64, 64};
  EXPECT_TRUE(dirty_rects(reference, short_frame).empty());
  EXPECT_TRUE(reference.buffer.empty());
}

// Over random frame pairs: every changed pixel lies in a returned rectangle, and every tile
// covered by a rectangle holds a changed pixel (so no rectangle spans an unchanged tile row).
TEST(DirtyRects, PropertyOverRandomFramePairs) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 1000; ++round) {
    const std::uint32_t w = 1 + rng() % 400;
    const std::uint32_t h = 1 + rng() % 300;
    TestFrame base(w, h);
    for (auto& byte : base.data) byte = static_cast<std::uint8_t>(rng());
    TestFrame changed = base;
    // A few blobs and single pixels, sometimes none.
    const int blobs = rng() % 5;
    std::vector<RowBand> changed_area;  // the area of each change
    for (int b = 0; b < blobs; ++b) {
      const std::uint32_t x = rng() % w, y = rng() % h;
      const std::uint32_t bw = std::min<std::uint32_t>(1 + rng() % 150, w - x);
      const std::uint32_t bh = std::min<std::uint32_t>(1 + rng() % 150, h - y);
      if (rng() % 2) {
        changed.fill({std::int32_t(x), std::int32_t(y), bw, bh}, static_cast<std::uint32_t>(rng()));
        changed_area.push_back({y, bh, x, x + bw});
      } else {
        changed.pixel(x, y)[rng() % 4] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        changed_area.push_back({y, 1, x, x + 1});
      }
    }

    const std::vector<DirtyRect> rects = diff(base, changed);

    // Told where the frame may differ (every change, plus some unchanged rows, sometimes
    // narrowed to some columns), the comparison gives the same rectangles; committing only
    // those makes the reference equal the frame, as a whole copy would.
    RowBands may_differ;
    for (const RowBand& area : changed_area) may_differ.add(area.y, area.h, area.x0, area.x1);
    for (int extra = rng() % 3; extra > 0; --extra) {
      const std::uint32_t x0 = rng() % 2 ? 0 : rng() % w;
      may_differ.add(rng() % h, 1 + rng() % 80, x0, rng() % 2 ? kAllColumns : x0 + 1 + rng() % 100);
    }
    ReferenceFrame reference = ReferenceFrame::for_size(w, h);
    (void)dirty_rects(reference, base.view());
    reference.commit(base.view());
    ASSERT_EQ(dirty_rects(reference, changed.view(), may_differ), rects) << "round " << round;
    reference.commit(changed.view(), rects);
    ASSERT_EQ(reference.buffer, changed.data) << "round " << round;

    auto inside = [&](std::uint32_t x, std::uint32_t y) {
      for (const DirtyRect& r : rects) {
        if (x >= std::uint32_t(r.x) && x < r.x + r.w && y >= std::uint32_t(r.y) && y < r.y + r.h) return true;
      }
      return false;
    };
    auto differs = [&](std::uint32_t x, std::uint32_t y) {
      return std::memcmp(base.pixel(x, y), changed.pixel(x, y), 4) != 0;
    };
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        if (differs(x, y)) {
          ASSERT_TRUE(inside(x, y)) << "round " << round << " pixel " << x << "," << y;
        }
      }
    }

    for (const DirtyRect& r : rects) {
      ASSERT_EQ(r.x % 64, 0);
      ASSERT_EQ(r.y % 64, 0);
      ASSERT_LE(r.x + r.w, w);
      ASSERT_LE(r.y + r.h, h);
      for (std::uint32_t ty = r.y; ty < r.y + r.h; ty += 64) {
        for (std::uint32_t tx = r.x; tx < r.x + r.w; tx += 64) {
          bool any = false;
          for (std::uint32_t y = ty; y < std::min(ty + 64, h) && !any; ++y)
            for (std::uint32_t x = tx; x < std::min(tx + 64, w) && !any; ++x) any = differs(x, y);
          ASSERT_TRUE(any) << "round " << round << " clean tile " << tx << "," << ty;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zr::capture
