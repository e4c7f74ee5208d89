#include "zr/capture/row_bands.hpp"

#include <algorithm>

namespace zr::capture {
namespace {

std::uint64_t end_of(const RowBand& band) { return std::uint64_t{band.y} + band.h; }

}  // namespace

RowBands RowBands::all(std::uint32_t height) {
  RowBands out;
  out.add(0, height);
  return out;
}

void RowBands::add(std::uint32_t y, std::uint32_t h) {
  if (h == 0) return;
  // Clamped so that the end always fits in 32 bits.
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{y} + h, UINT32_MAX);
  RowBand added{y, static_cast<std::uint32_t>(end - y)};
  // The first band that ends at or after the new one's start may touch it.
  auto first = std::find_if(bands_.begin(), bands_.end(), [&](const RowBand& b) { return end_of(b) >= y; });
  auto last = first;
  std::uint64_t merged_end = end;
  while (last != bands_.end() && last->y <= merged_end) {
    added.y = std::min(added.y, last->y);
    merged_end = std::max(merged_end, end_of(*last));
    ++last;
  }
  added.h = static_cast<std::uint32_t>(merged_end - added.y);
  first = bands_.erase(first, last);
  bands_.insert(first, added);
}

void RowBands::add(const RowBands& other) {
  for (const RowBand& band : other.bands_) add(band.y, band.h);
}

RowBands RowBands::joined(std::uint32_t gap) const {
  RowBands out;
  for (const RowBand& band : bands_) {
    if (!out.bands_.empty() && band.y - end_of(out.bands_.back()) <= gap) {
      out.bands_.back().h = static_cast<std::uint32_t>(end_of(band) - out.bands_.back().y);
    } else {
      out.bands_.push_back(band);
    }
  }
  return out;
}

std::uint64_t RowBands::rows() const {
  std::uint64_t total = 0;
  for (const RowBand& band : bands_) total += band.h;
  return total;
}

}  // namespace zr::capture
