// The time-stamp code reads back what was painted, survives JPEG-like blurring of cell edges,
// and refuses what is not a code.
#include <gtest/gtest.h>

#include "pictures.hpp"
#include "stamp.hpp"

namespace zr::xscript {
namespace {

// Weighs red, green and blue 3:6:1 in integers, so a grey keeps its own level: 0x808080 gives 128,
// which read_stamp just counts as white, and 0x7F7F7F gives 127, which it counts as black.
int luma_at(const Buffer& b, int x, int y) {
  const std::uint32_t p = b.pixels[static_cast<std::size_t>(y) * b.width + x];
  return static_cast<int>(((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
}

TEST(Stamp, ReadsBackEveryPaintedValue) {
  // The code covers columns 3 to 194 and rows 2 to 9 of this 202×12 buffer, and each pass paints
  // over the previous value's cells.
  Buffer b(kStampWidth + 10, 12, 0x808080);
  for (std::uint32_t value : {0u, 1u, 2u, 0x25A5Au, 123456u, kStampMax}) {
    b.stamp(3, 2, value);
    auto read = read_stamp([&](int x, int y) { return luma_at(b, x, y); }, 3, 2);
    ASSERT_TRUE(read) << value;
    EXPECT_EQ(*read, value);
  }
}

TEST(Stamp, CellEdgesMayBlur) {
  Buffer b(kStampWidth, kStampCell);
  b.stamp(0, 0, 0x2BCDE);
  // Every pixel on a cell's outer ring takes a middle grey.
  for (int y = 0; y < kStampCell; ++y) {
    for (int x = 0; x < kStampWidth; ++x) {
      const int cx = x % kStampCell;
      // read_stamp averages just offsets 2 to 5 of a cell in both directions, so the two-pixel
      // ring overwritten here is never sampled.
      if (cx < 2 || cx > 5 || y < 2 || y > 5) b.pixels[static_cast<std::size_t>(y) * b.width + x] = 0x7F7F7F;
    }
  }
  auto read = read_stamp([&](int x, int y) { return luma_at(b, x, y); }, 0, 0);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, 0x2BCDEu);
}

TEST(Stamp, EveryTileOfTheCodeChangesAndAHalfUpdatedCodeIsRefused) {
  Buffer before(kStampWidth, kStampCell), after(kStampWidth, kStampCell);
  for (std::uint32_t value : {1u, 2u, 64u, 4095u, 70000u}) {
    before.stamp(0, 0, value);
    after.stamp(0, 0, value + 1);
    for (int tile = 0; tile < 3; ++tile) {
      bool changed = false;
      // Comparing row 0 is enough: value + 1 flips the lowest bit, which each group repeats in its
      // second cell.
      for (int x = tile * 64; x < tile * 64 + 64; ++x) changed |= before.pixels[x] != after.pixels[x];
      EXPECT_TRUE(changed) << value << " tile " << tile;
    }
    // The first tile new, the rest old.
    Buffer mixed = before;
    for (int y = 0; y < kStampCell; ++y) {
      for (int x = 0; x < 64; ++x) mixed.pixels[static_cast<std::size_t>(y) * mixed.width + x] = after.pixels[static_cast<std::size_t>(y) * after.width + x];
    }
    // The markers still match, so the refusal rests on the repeated lowest bit. For 4095 the first
    // group comes from 4096 and the mix would assemble to 8191, but that group's low bit is 0
    // against 1 in the others.
    EXPECT_FALSE(read_stamp([&](int x, int y) { return luma_at(mixed, x, y); }, 0, 0)) << value;
  }
}

TEST(Stamp, NoMarkersNoValue) {
  // Black and 0x3A4150 (luma 64) fail at cell 0, which must be white; white passes there and fails
  // at cell 8, the black marker.
  for (std::uint32_t colour : {0x000000u, 0xFFFFFFu, 0x3A4150u}) {
    Buffer b(kStampWidth, kStampCell, colour);
    EXPECT_FALSE(read_stamp([&](int x, int y) { return luma_at(b, x, y); }, 0, 0)) << colour;
  }
}

TEST(Pictures, ChangingPicturesCarryTheirFrameNumber) {
  Buffer line(Layout::kLineW, Layout::kLineH);
  draw_text_line(line, 77);
  EXPECT_EQ(read_stamp([&](int x, int y) { return luma_at(line, x, y); }, 4, 8), 77u);
  VideoSource source;
  Buffer frame(Layout::kVideoW, Layout::kVideoH);
  source.draw(frame, 901);
  EXPECT_EQ(read_stamp([&](int x, int y) { return luma_at(frame, x, y); }, 8, 8), 901u);
  EXPECT_EQ(read_stamp([&](int x, int y) { return luma_at(frame, x, y); }, frame.width - kStampWidth - 8, frame.height - 16), 901u);
}

}  // namespace
}  // namespace zr::xscript
