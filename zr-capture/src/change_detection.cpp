#include "zr/capture/change_detection.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace zr::capture {
namespace {

struct Run {
  std::int32_t x;
  std::uint32_t w;
};

// Marks the dirty tiles among tile columns [c0, c1) in rows [first, end) of one tile row. The
// rows' bytes over those columns are compared first (an unchanged screen costs one memcmp
// pass); only a differing row is looked at tile by tile, and a tile already known dirty is not
// compared again. Gives the same tiles as a tile-by-tile scan.
void mark_dirty_tiles(const std::uint8_t* frame, const std::uint8_t* reference, std::uint32_t width,
                      std::uint32_t first, std::uint32_t end, std::size_t c0, std::size_t c1,
                      std::vector<std::uint8_t>& dirty) {
  const std::size_t row_bytes = std::size_t{width} * 4;
  const std::size_t from = c0 * kTileSize * 4;
  const std::size_t to = std::min<std::size_t>(c1 * kTileSize, width) * 4;
  std::size_t dirty_count = static_cast<std::size_t>(std::count(dirty.begin() + c0, dirty.begin() + c1, 1));
  for (std::uint32_t r = first; r < end && dirty_count < c1 - c0; ++r) {
    const std::uint8_t* a = frame + std::size_t{r} * row_bytes;
    const std::uint8_t* b = reference + std::size_t{r} * row_bytes;
    if (std::memcmp(a + from, b + from, to - from) == 0) continue;
    for (std::size_t c = c0; c < c1; ++c) {
      if (dirty[c]) continue;
      const std::size_t x0 = c * kTileSize;
      const std::size_t tile_width = std::min<std::size_t>(kTileSize, width - x0);
      if (std::memcmp(a + x0 * 4, b + x0 * 4, tile_width * 4) != 0) {
        dirty[c] = 1;
        ++dirty_count;
      }
    }
  }
}

// Adds a run to the result: it extends the latest rectangle of the same horizontal extent whose
// bottom meets the run's top, else it starts a new rectangle.
void merge_run(std::vector<DirtyRect>& rects, const DirtyRect& run) {
  for (auto it = rects.rbegin(); it != rects.rend(); ++it) {
    if (it->x == run.x && it->w == run.w &&
        std::int64_t{it->y} + std::int64_t{it->h} == std::int64_t{run.y}) {
      it->h += run.h;
      return;
    }
  }
  rects.push_back(run);
}

}  // namespace

void ReferenceFrame::commit(const CapturedFrame& frame) {
  if (buffer.size() != frame.data.size()) return;
  std::copy(frame.data.begin(), frame.data.end(), buffer.begin());
  invalid = false;
}

void ReferenceFrame::commit(const CapturedFrame& frame, const std::vector<DirtyRect>& sent) {
  if (buffer.size() != frame.data.size()) return;
  if (invalid) return commit(frame);
  const std::size_t pitch = std::size_t{width} * 4;
  for (const DirtyRect& rect : sent) {
    // dirty_rects never gives a rectangle outside the frame; anything else is skipped.
    if (rect.x < 0 || rect.y < 0 || std::uint64_t(rect.x) + rect.w > width ||
        std::uint64_t(rect.y) + rect.h > height) {
      continue;
    }
    const std::size_t offset = std::size_t(rect.y) * pitch + std::size_t(rect.x) * 4;
    for (std::uint32_t row = 0; row < rect.h; ++row) {
      std::memcpy(buffer.data() + offset + row * pitch, frame.data.data() + offset + row * pitch,
                  std::size_t{rect.w} * 4);
    }
  }
  invalid = false;
}

std::vector<DirtyRect> dirty_rects(ReferenceFrame& reference, const CapturedFrame& frame) {
  return dirty_rects(reference, frame, RowBands::all(frame.height));
}

std::vector<DirtyRect> dirty_rects(ReferenceFrame& reference, const CapturedFrame& frame,
                                   const RowBands& may_differ) {
  const std::size_t expected = std::size_t{frame.width} * frame.height * 4;
  if (frame.data.size() != expected) return {};

  const DirtyRect full{0, 0, frame.width, frame.height};
  if (frame.width != reference.width || frame.height != reference.height ||
      reference.buffer.size() != frame.data.size()) {
    reference.width = frame.width;
    reference.height = frame.height;
    reference.buffer.assign(frame.data.size(), 0);
    reference.invalid = true;
    return {full};
  }
  if (reference.invalid) return {full};

  std::vector<DirtyRect> rects;
  const std::uint32_t columns = (frame.width + kTileSize - 1) / kTileSize;
  std::vector<std::uint8_t> dirty(columns);
  std::vector<DirtyRect> row_runs;
  const std::vector<RowBand>& bands = may_differ.bands();
  auto band = bands.begin();
  // Tile rows without a row that may differ are skipped whole. The bands are sorted, so one
  // pass over them serves every tile row; `done` is the first row not yet looked at.
  std::uint32_t done = 0;
  while (band != bands.end()) {
    const std::uint32_t start = std::max(band->y, done);
    if (start >= frame.height) break;
    const std::uint32_t y0 = start / kTileSize * kTileSize;
    const std::uint32_t tile_height = std::min(kTileSize, frame.height - y0);
    const std::uint32_t tile_end = y0 + tile_height;
    std::fill(dirty.begin(), dirty.end(), 0);
    // Each band is compared over the tile columns its changed columns touch.
    for (auto b = band; b != bands.end() && b->y < tile_end; ++b) {
      const std::uint32_t first = std::max(b->y, y0);
      const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{b->y} + b->h, tile_end));
      const std::size_t c0 = std::min(b->x0 / kTileSize, columns);
      const std::size_t c1 = std::min<std::size_t>((std::uint64_t{b->x1} + kTileSize - 1) / kTileSize, columns);
      if (c0 >= c1) continue;
      mark_dirty_tiles(frame.data.data(), reference.buffer.data(), frame.width, first, end, c0, c1, dirty);
    }
    // A band reaching below this tile row is looked at again for the next one.
    while (band != bands.end() && std::uint64_t{band->y} + band->h <= tile_end) ++band;
    done = tile_end;

    row_runs.clear();
    std::optional<Run> open;
    for (std::uint32_t c = 0; c < columns; ++c) {
      const std::uint32_t x0 = c * kTileSize;
      const std::uint32_t tile_width = std::min(kTileSize, frame.width - x0);
      if (dirty[c]) {
        if (open) {
          open->w += tile_width;
        } else {
          open = Run{static_cast<std::int32_t>(x0), tile_width};
        }
      } else if (open) {
        row_runs.push_back({open->x, static_cast<std::int32_t>(y0), open->w, tile_height});
        open.reset();
      }
    }
    if (open) row_runs.push_back({open->x, static_cast<std::int32_t>(y0), open->w, tile_height});

    for (const DirtyRect& run : row_runs) merge_run(rects, run);
  }
  return rects;
}

}  // namespace zr::capture
