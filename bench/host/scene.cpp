#include "scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zr::bench {
namespace {

// Cell i of the mark: 0 white, 1 black, then the bits from the highest, then even parity.
bool cell_white(std::uint16_t number, int i) {
  if (i == 0) return true;
  if (i == 1) return false;
  if (i < 2 + kMarkBits) return (number >> (kMarkBits - 1 - (i - 2))) & 1;
  return __builtin_popcount(number) % 2 == 1;
}

}  // namespace

void paint_mark(std::uint8_t* pixels, std::size_t pitch, int x, int y, std::uint16_t number) {
  for (int i = 0; i < 2 + kMarkBits + 1; ++i) {
    const std::uint8_t level = cell_white(number, i) ? 0xFF : 0x00;
    for (int row = 0; row < kMarkCell; ++row) {
      std::memset(pixels + std::size_t(y + row) * pitch + std::size_t(x + i * kMarkCell) * 4, level, kMarkCell * 4);
    }
  }
}

std::optional<std::uint16_t> read_mark(const PixelView& view, double x, double y, double cell) {
  const int cells = 2 + kMarkBits + 1;
  if (x < 0 || y < 0 || x + cells * cell > view.width || y + cell > view.height) return std::nullopt;
  // The middle half of each cell (8 × 8 of 16), away from the blur JPEG and scaling leave at its
  // edges.
  const int top = static_cast<int>(std::lround(y + cell / 4));
  const int bottom = std::max(top + 1, static_cast<int>(std::lround(y + cell * 3 / 4)));
  auto white = [&](int i) -> std::optional<bool> {
    const int left = static_cast<int>(std::lround(x + i * cell + cell / 4));
    const int right = std::max(left + 1, static_cast<int>(std::lround(x + i * cell + cell * 3 / 4)));
    unsigned sum = 0;
    for (int row = top; row < bottom; ++row) {
      const std::uint8_t* p = view.pixels + std::size_t(row) * view.pitch + std::size_t(left) * view.bytes_per_pixel;
      for (int col = left; col < right; ++col, p += view.bytes_per_pixel) sum += p[0] + p[1] + p[2];
    }
    const unsigned mean = sum / unsigned((bottom - top) * (right - left) * 3);
    if (mean > 170) return true;
    if (mean < 85) return false;
    return std::nullopt;  // neither: not a mark cell
  };
  if (white(0) != true || white(1) != false) return std::nullopt;
  std::uint16_t number = 0;
  for (int bit = 0; bit < kMarkBits; ++bit) {
    const auto cell_value = white(2 + bit);
    if (!cell_value) return std::nullopt;
    number = static_cast<std::uint16_t>(number << 1 | (*cell_value ? 1 : 0));
  }
  const auto parity = white(2 + kMarkBits);
  if (!parity || *parity != (__builtin_popcount(number) % 2 == 1)) return std::nullopt;
  return number;
}

std::optional<std::pair<int, int>> find_mark(const PixelView& view, double cell, const Area& within) {
  // The centre pixel of a cell, to pass over most places before reading a whole mark there.
  auto level = [&](double cx, double cy) {
    const std::uint8_t* p = view.pixels + std::size_t(cy) * view.pitch + std::size_t(cx) * view.bytes_per_pixel;
    return p[0] + p[1] + p[2];
  };
  const int cells = 2 + kMarkBits + 1;
  for (int y = std::max(within.y, 0); y < within.y + within.h && y + cell <= view.height; ++y) {
    for (int x = std::max(within.x, 0); x < within.x + within.w && x + cells * cell <= view.width; ++x) {
      if (level(x + cell / 2, y + cell / 2) < 3 * 170 || level(x + cell * 3 / 2, y + cell / 2) > 3 * 85) continue;
      if (read_mark(view, x, y, cell)) return std::pair{x, y};
    }
  }
  return std::nullopt;
}

}  // namespace zr::bench
