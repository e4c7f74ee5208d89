#include "stamp.hpp"

namespace zr::xscript {

namespace {

// What cell `i` carries: the group's marker (-1 white, -2 black), the lowest value bit (-3),
// or value bit number b (counted from the most significant).
int cell_role(int i) {
  const int group = i / 8, at = i % 8;
  if (at == 0) return group == 1 ? -2 : -1;
  if (at == 1) return -3;
  return group * 6 + (at - 2);
}

bool value_bit(std::uint32_t value, int b) { return ((value >> (kStampBits - 1 - b)) & 1u) != 0; }

}  // namespace

bool stamp_cell_white(std::uint32_t value, int i) {
  const int role = cell_role(i);
  if (role == -1) return true;
  if (role == -2) return false;
  if (role == -3) return (value & 1u) != 0;
  return value_bit(value, role);
}

std::optional<std::uint32_t> read_stamp(const std::function<int(int, int)>& luma, int x, int y) {
  std::uint32_t value = 0;
  int low_bits[kStampGroups];
  for (int i = 0; i < kStampCells; ++i) {
    // The mean of the cell's central 4×4 pixels.
    int sum = 0;
    for (int dy = 2; dy < 6; ++dy) {
      for (int dx = 2; dx < 6; ++dx) sum += luma(x + i * kStampCell + dx, y + dy);
    }
    const bool white = sum / 16 >= 128;
    const int role = cell_role(i);
    if (role == -1 || role == -2) {
      if (white != (role == -1)) return std::nullopt;
    } else if (role == -3) {
      low_bits[i / 8] = white ? 1 : 0;
    } else {
      value = (value << 1) | (white ? 1u : 0u);
    }
  }
  for (int g = 0; g < kStampGroups; ++g) {
    if (low_bits[g] != static_cast<int>(value & 1u)) return std::nullopt;
  }
  return value;
}

}  // namespace zr::xscript
