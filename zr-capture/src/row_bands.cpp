#include "zr/capture/row_bands.hpp"

#include <algorithm>

namespace zr::capture {
namespace {

std::uint64_t end_of(const RowBand& band) { return std::uint64_t{band.y} + band.h; }

// `into` grows to cover `band` as well: its rows and its columns.
void widen(RowBand& into, const RowBand& band) {
  const std::uint64_t end = std::max(end_of(into), end_of(band));
  into.y = std::min(into.y, band.y);
  into.h = static_cast<std::uint32_t>(end - into.y);
  into.x0 = std::min(into.x0, band.x0);
  into.x1 = std::max(into.x1, band.x1);
}

}  // namespace

RowBands RowBands::all(std::uint32_t height) {
  RowBands out;
  out.add(0, height);
  return out;
}

void RowBands::add(std::uint32_t y, std::uint32_t h, std::uint32_t x0, std::uint32_t x1) {
  if (h == 0 || x0 >= x1) return;
  // Clamped so that the end always fits in 32 bits.
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{y} + h, UINT32_MAX);
  RowBand added{y, static_cast<std::uint32_t>(end - y), x0, x1};
  // The first band that ends at or after the new one's start may touch it.
  auto first = std::find_if(bands_.begin(), bands_.end(), [&](const RowBand& b) { return end_of(b) >= y; });
  auto last = first;
  while (last != bands_.end() && last->y <= end_of(added)) widen(added, *last++);
  first = bands_.erase(first, last);
  bands_.insert(first, added);
}

void RowBands::add(const RowBands& other) {
  for (const RowBand& band : other.bands_) add(band.y, band.h, band.x0, band.x1);
}

RowBands RowBands::joined(std::uint32_t gap) const {
  RowBands out;
  for (const RowBand& band : bands_) {
    if (!out.bands_.empty() && band.y - end_of(out.bands_.back()) <= gap) {
      widen(out.bands_.back(), band);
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
