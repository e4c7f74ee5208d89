#pragma once
// Tile change detection: which 64 × 64 tiles of a frame differ from the picture last delivered.
#include <cstdint>
#include <vector>

#include "zr/base/bytes.hpp"
#include "zr/capture/frame.hpp"
#include "zr/capture/row_bands.hpp"

namespace zr::capture {

inline constexpr std::uint32_t kTileSize = 64;

// The picture last delivered to the viewer. `invalid` asks for the whole frame next time
// (new capturer, key-frame request, size change).
struct ReferenceFrame {
  Bytes buffer;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool invalid = true;

  // A reference for a freshly opened capturer: empty, of that size, invalid.
  static ReferenceFrame for_size(std::uint32_t width, std::uint32_t height) {
    return ReferenceFrame{{}, width, height, true};
  }

  // Records a delivered frame; does nothing unless the sizes of buffer and frame agree.
  void commit(const CapturedFrame& frame);
  // The same for a frame of which only `sent` (the rectangles dirty_rects gave for it) was
  // delivered: only those are copied, as nothing else differs. An invalid reference copies the
  // whole frame, since its buffer may hold anything.
  void commit(const CapturedFrame& frame, const std::vector<DirtyRect>& sent);
};

// The changed areas of `frame` against `reference` as rectangles of whole tiles: horizontal runs
// of dirty tiles per tile row, runs of the same extent in consecutive rows merged. A size change
// resets the reference and, like an invalid reference, yields one full-frame rectangle.
// A frame whose data does not hold width × height × 4 bytes yields nothing.
std::vector<DirtyRect> dirty_rects(ReferenceFrame& reference, const CapturedFrame& frame);

// The same rectangles, comparing only the rows in `may_differ`: the caller knows that every
// other row of the frame equals the reference (they were not written since the last commit).
std::vector<DirtyRect> dirty_rects(ReferenceFrame& reference, const CapturedFrame& frame,
                                   const RowBands& may_differ);

}  // namespace zr::capture
