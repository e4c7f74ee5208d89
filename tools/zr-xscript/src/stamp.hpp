#pragma once
// The time-stamp code painted on the scripted screen and read back from the viewer's canvas: one
// row of 24 cells of 8×8 pixels in three groups of eight, one group per 64-pixel tile when the
// code starts on a tile edge. Each group holds a marker cell (white, black, white), the value's
// lowest bit and six more value bits (most significant first, white for 1). So every group
// changes with every new value (the host sends every tile of the code), and a code read while
// only some of its groups were updated shows groups that disagree and is refused. JPEG blurs
// cell edges but not whole cells, so the centre of each cell reads back exactly.
#include <cstdint>
#include <functional>
#include <optional>

namespace zr::xscript {

constexpr int kStampCell = 8;
constexpr int kStampBits = 18;
constexpr int kStampGroups = 3;
constexpr int kStampCells = kStampGroups * 8;
constexpr int kStampWidth = kStampCells * kStampCell;  // 192
constexpr std::uint32_t kStampMax = (1u << kStampBits) - 1;

// Whether cell `i` of the code for `value` is white.
bool stamp_cell_white(std::uint32_t value, int i);

// Reads a code whose top-left corner is at (x, y) through `luma(x, y)` (0–255); nothing when the
// markers are not there.
std::optional<std::uint32_t> read_stamp(const std::function<int(int, int)>& luma, int x, int y);

}  // namespace zr::xscript
