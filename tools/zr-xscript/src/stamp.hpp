#pragma once
// The time-stamp code painted on the scripted screen and read back from the viewer's canvas: one
// row of 8×8 cells, two marker cells (white, black), twenty value bits (most significant first,
// white for 1) and two marker cells (black, white). JPEG blurs edges but not whole cells, so the
// centre of each cell reads back exactly.
#include <cstdint>
#include <functional>
#include <optional>

namespace zr::xscript {

constexpr int kStampCell = 8;
constexpr int kStampBits = 20;
constexpr int kStampCells = kStampBits + 4;
constexpr int kStampWidth = kStampCells * kStampCell;  // 192
constexpr std::uint32_t kStampMax = (1u << kStampBits) - 1;

// Whether cell `i` of the code for `value` is white.
bool stamp_cell_white(std::uint32_t value, int i);

// Reads a code whose top-left corner is at (x, y) through `luma(x, y)` (0–255); nothing when the
// markers are not there.
std::optional<std::uint32_t> read_stamp(const std::function<int(int, int)>& luma, int x, int y);

}  // namespace zr::xscript
