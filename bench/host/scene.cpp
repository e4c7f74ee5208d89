#include "scene.hpp"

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

std::optional<std::uint16_t> read_mark(const std::uint8_t* rgb, std::size_t pitch, int x, int y) {
  // The middle 8 × 8 of each cell, away from the blur JPEG leaves at its edges.
  auto white = [&](int i) -> std::optional<bool> {
    unsigned sum = 0;
    for (int row = 4; row < 12; ++row) {
      const std::uint8_t* p = rgb + std::size_t(y + row) * pitch + std::size_t(x + i * kMarkCell + 4) * 3;
      for (int col = 0; col < 8; ++col) sum += p[col * 3] + p[col * 3 + 1] + p[col * 3 + 2];
    }
    const unsigned mean = sum / (8 * 8 * 3);
    if (mean > 170) return true;
    if (mean < 85) return false;
    return std::nullopt;  // neither: not a mark cell
  };
  if (white(0) != true || white(1) != false) return std::nullopt;
  std::uint16_t number = 0;
  for (int bit = 0; bit < kMarkBits; ++bit) {
    const auto cell = white(2 + bit);
    if (!cell) return std::nullopt;
    number = static_cast<std::uint16_t>(number << 1 | (*cell ? 1 : 0));
  }
  const auto parity = white(2 + kMarkBits);
  if (!parity || *parity != (__builtin_popcount(number) % 2 == 1)) return std::nullopt;
  return number;
}

}  // namespace zr::bench
