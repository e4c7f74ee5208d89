#include "stamp.hpp"

namespace zr::xscript {

bool stamp_cell_white(std::uint32_t value, int i) {
  if (i == 0 || i == kStampCells - 1) return true;
  if (i == 1 || i == kStampCells - 2) return false;
  const int bit = kStampBits - 1 - (i - 2);
  return ((value >> bit) & 1u) != 0;
}

std::optional<std::uint32_t> read_stamp(const std::function<int(int, int)>& luma, int x, int y) {
  std::uint32_t value = 0;
  for (int i = 0; i < kStampCells; ++i) {
    // The mean of the cell's central 4×4 pixels.
    int sum = 0;
    for (int dy = 2; dy < 6; ++dy) {
      for (int dx = 2; dx < 6; ++dx) sum += luma(x + i * kStampCell + dx, y + dy);
    }
    const bool white = sum / 16 >= 128;
    if (i < 2 || i >= kStampCells - 2) {
      if (white != stamp_cell_white(0, i)) return std::nullopt;
    } else {
      value = (value << 1) | (white ? 1u : 0u);
    }
  }
  return value;
}

}  // namespace zr::xscript
