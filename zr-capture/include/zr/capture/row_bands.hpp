#pragma once
// Sets of pixel rows of a frame: which rows a grab wrote, which may differ from the picture
// last delivered. Kept as sorted bands that neither overlap nor touch.
#include <cstdint>
#include <vector>

namespace zr::capture {

// Rows y … y + h − 1.
struct RowBand {
  std::uint32_t y = 0;
  std::uint32_t h = 0;

  bool operator==(const RowBand&) const = default;
};

class RowBands {
 public:
  RowBands() = default;
  // Every row of a frame `height` rows high (nothing for 0).
  static RowBands all(std::uint32_t height);

  // Adds rows y … y + h − 1, merging with the bands they overlap or touch; h = 0 adds nothing.
  void add(std::uint32_t y, std::uint32_t h);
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
