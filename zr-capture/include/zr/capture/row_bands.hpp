#pragma once
// Where a frame may have changed: sorted bands of pixel rows that neither overlap nor touch,
// each narrowed to the columns in which its rows may differ. Used for what a grab changed and
// for what may differ from the picture last delivered.
#include <cstdint>
#include <limits>
#include <vector>

namespace zr::capture {

inline constexpr std::uint32_t kAllColumns = std::numeric_limits<std::uint32_t>::max();

// Rows y … y + h − 1, columns x0 … x1 − 1 of them.
struct RowBand {
  std::uint32_t y = 0;
  std::uint32_t h = 0;
  std::uint32_t x0 = 0;
  std::uint32_t x1 = kAllColumns;

  bool operator==(const RowBand&) const = default;
};

class RowBands {
 public:
  RowBands() = default;
  // Every row of a frame `height` rows high (nothing for 0), every column.
  static RowBands all(std::uint32_t height);

  // Adds rows y … y + h − 1 (columns x0 … x1 − 1 of them), merging with the bands they overlap
  // or touch: a merged band spans the columns of both. h = 0 or x0 ≥ x1 adds nothing.
  void add(std::uint32_t y, std::uint32_t h, std::uint32_t x0 = 0, std::uint32_t x1 = kAllColumns);
  void add(const RowBands& other);
  void clear() { bands_.clear(); }

  bool empty() const { return bands_.empty(); }
  const std::vector<RowBand>& bands() const { return bands_; }
  // The same rows with every gap of at most `gap` rows filled: fewer, slightly larger bands.
  RowBands joined(std::uint32_t gap) const;
  // The number of rows held.
  std::uint64_t rows() const;

  bool operator==(const RowBands&) const = default;

 private:
  std::vector<RowBand> bands_;
};

}  // namespace zr::capture
