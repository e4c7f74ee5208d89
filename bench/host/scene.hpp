#pragma once
// The scripted screen of the whole-host benchmark: where the typing line, the video region and
// the time-stamp block lie on the 1920 × 1080 screen, and the marks that number each picture.
// A mark is a row of 16-pixel cells, black or white, that JPEG keeps readable: a white and a
// black cell to find it, the 16 bits of the picture's number, and a parity cell.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace zr::bench {

struct Area {
  int x, y, w, h;
};

inline constexpr int kScreenW = 1920;
inline constexpr int kScreenH = 1080;

// One text line of 1400 × 24 (tiles of 64: a 1408 × 64 region), drawn as two requests, each
// half carrying the picture's mark.
inline constexpr Area kLine{256, 452, 1400, 24};
inline constexpr Area kLineHalves[2] = {{256, 452, 704, 24}, {960, 452, 696, 24}};
// A 1280 × 720 video picture (a 1280 × 832 region), drawn as nine strips of 80 rows, each
// strip carrying the mark.
inline constexpr Area kVideo{320, 180, 1280, 720};
inline constexpr int kVideoStrips = 9;
inline constexpr int kStripRows = kVideo.h / kVideoStrips;
// Where a mark sits inside a line half or a strip.
inline constexpr int kMarkInsetX = 0;
inline constexpr int kLineMarkInsetY = 4;
inline constexpr int kStripMarkInsetY = 12;

inline constexpr int kMarkCell = 16;
inline constexpr int kMarkBits = 16;
inline constexpr int kMarkW = (2 + kMarkBits + 1) * kMarkCell;
inline constexpr int kMarkH = kMarkCell;
// The time-stamp block, painted after each picture: just its mark, in the bottom-right corner
// (the last rectangle of a batch).
inline constexpr Area kStamp{1600, 1056, kMarkW, kMarkH};

// Paints the mark of `number` into a 4-byte-per-pixel image (blue, green, red, pad) whose rows
// are `pitch` bytes apart, with its top-left cell at (x, y).
void paint_mark(std::uint8_t* pixels, std::size_t pitch, int x, int y, std::uint16_t number);

// An image to read marks from: 3 bytes per pixel (red, green, blue) or 4 (blue, green, red,
// pad); only the sum of the three colours counts.
struct PixelView {
  const std::uint8_t* pixels;
  std::size_t pitch;
  int bytes_per_pixel;
  int width;
  int height;
};

// Reads a mark whose top-left cell is at (x, y) of `view`, with cells of `cell` pixels (less
// than kMarkCell where the picture is shown scaled down); nothing when the cells do not form
// one (not painted yet, half of two pictures, or not inside the view).
std::optional<std::uint16_t> read_mark(const PixelView& view, double x, double y, double cell = kMarkCell);

// Where a mark with cells of `cell` pixels lies with its top-left corner inside `within` (to a
// pixel), searched row by row from the top; nothing when there is none.
std::optional<std::pair<int, int>> find_mark(const PixelView& view, double cell, const Area& within);

}  // namespace zr::bench
