#include "pictures.hpp"

#include <cmath>

#include "stamp.hpp"

namespace zr::xscript {

namespace {

std::uint32_t hash(std::uint32_t a) {
  a ^= a >> 16;
  a *= 0x7feb352dU;
  a ^= a >> 15;
  a *= 0x846ca68bU;
  a ^= a >> 16;
  return a;
}

constexpr int kTextureExtra = 512;  // the video picture slides across this much texture

}  // namespace

void Buffer::fill(int x, int y, int w, int h, std::uint32_t rgb) {
  for (int row = std::max(0, y); row < std::min(height, y + h); ++row) {
    for (int col = std::max(0, x); col < std::min(width, x + w); ++col) pixels[static_cast<std::size_t>(row) * width + col] = rgb;
  }
}

void Buffer::stamp(int x, int y, std::uint32_t value) {
  for (int i = 0; i < kStampCells; ++i) {
    fill(x + i * kStampCell, y, kStampCell, kStampCell, stamp_cell_white(value, i) ? 0xFFFFFF : 0x000000);
  }
}

void draw_text_line(Buffer& line, std::uint32_t n) {
  line.fill(0, 0, line.width, line.height, 0xF4F4F0);
  // Glyph-like marks: per character cell 10×16, a few dark strokes chosen by a hash.
  const int first = kStampWidth + 8;
  for (int c = 0; first + c * 10 + 10 <= line.width; ++c) {
    const std::uint32_t g = hash(static_cast<std::uint32_t>(c) * 2654435761U + n * 40503U);
    if ((g & 7) == 0) continue;  // a space
    const int x = first + c * 10;
    if (g & 0x10) line.fill(x + 1, 4, 2, 14, 0x202020);
    if (g & 0x20) line.fill(x + 6, 4, 2, 14, 0x202020);
    if (g & 0x40) line.fill(x + 1, 4, 7, 2, 0x202020);
    if (g & 0x80) line.fill(x + 1, 10, 7, 2, 0x202020);
    if (g & 0x100) line.fill(x + 1, 16, 7, 2, 0x202020);
  }
  line.stamp(4, 8, n);
}

VideoSource::VideoSource() : texture_(Layout::kVideoW + kTextureExtra, Layout::kVideoH) {
  // A smooth, colourful pattern: costs the JPEG encoder what a film does, not what a flat area does.
  for (int y = 0; y < texture_.height; ++y) {
    for (int x = 0; x < texture_.width; ++x) {
      const double fx = x, fy = y;
      const int r = static_cast<int>(128 + 100 * std::sin(fx / 41.0 + fy / 67.0) + 27 * std::sin(fx / 7.3));
      const int g = static_cast<int>(128 + 100 * std::sin(fx / 53.0 - fy / 29.0) + 27 * std::cos(fy / 5.1));
      const int b = static_cast<int>(128 + 100 * std::cos((fx + fy) / 71.0) + 27 * std::sin((fx - fy) / 9.7));
      texture_.pixels[static_cast<std::size_t>(y) * texture_.width + x] =
          static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
    }
  }
}

void VideoSource::draw(Buffer& frame, std::uint32_t n) const {
  const int shift = static_cast<int>((n * 12) % kTextureExtra);
  for (int y = 0; y < frame.height; ++y) {
    const std::uint32_t* from = &texture_.pixels[static_cast<std::size_t>(y) * texture_.width + shift];
    std::copy(from, from + frame.width, &frame.pixels[static_cast<std::size_t>(y) * frame.width]);
  }
  frame.stamp(8, 8, n);
  frame.stamp(frame.width - kStampWidth - 8, frame.height - 16, n);
}

}  // namespace zr::xscript
