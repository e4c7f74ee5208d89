#include "zr/shell/default_icon.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace zr::shell {
namespace {

// The mark's drawing, in the 84-unit square of the page's logo.
constexpr double kUnits = 84.0;

struct RoundRect {
  double x, y, w, h, r;
  double alpha;  // of white over the tile; the tile itself is opaque
};

constexpr RoundRect kTile{4, 4, 76, 76, 18, 1.0};
constexpr std::array<RoundRect, 4> kBars{{
    {20, 20, 44, 10, 2, 1.0},
    {20, 34, 32, 10, 2, 0.7},
    {20, 48, 38, 10, 2, 0.45},
    {20, 62, 24, 6, 2, 0.28},
}};

constexpr std::array<double, 3> kAccent{0xF9 / 255.0, 0x73 / 255.0, 0x16 / 255.0};  // #f97316

bool inside(const RoundRect& rect, double px, double py) {
  // Distance to the rectangle shrunk by the radius, compared with the radius.
  const double cx = rect.x + rect.w / 2, cy = rect.y + rect.h / 2;
  const double qx = std::abs(px - cx) - (rect.w / 2 - rect.r);
  const double qy = std::abs(py - cy) - (rect.h / 2 - rect.r);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) <= rect.r;
}

}  // namespace

framework::Icon default_icon(std::uint32_t size) {
  framework::Icon icon{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
  constexpr int kSamples = 4;  // per axis: 16 samples a pixel smooth the edges
  const double unit = kUnits / size;
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      double coverage = 0, r = 0, g = 0, b = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = (x + (sx + 0.5) / kSamples) * unit;
          const double py = (y + (sy + 0.5) / kSamples) * unit;
          if (!inside(kTile, px, py)) continue;
          double white = 0;
          for (const RoundRect& bar : kBars) {
            if (inside(bar, px, py)) white = bar.alpha;
          }
          coverage += 1;
          r += kAccent[0] + (1 - kAccent[0]) * white;
          g += kAccent[1] + (1 - kAccent[1]) * white;
          b += kAccent[2] + (1 - kAccent[2]) * white;
        }
      }
      std::uint8_t* pixel = &icon.rgba[(std::size_t{y} * size + x) * 4];
      if (coverage == 0) continue;  // transparent outside the tile
      // Straight (not premultiplied) colour: the average over the covered samples.
      pixel[0] = static_cast<std::uint8_t>(std::lround(255 * r / coverage));
      pixel[1] = static_cast<std::uint8_t>(std::lround(255 * g / coverage));
      pixel[2] = static_cast<std::uint8_t>(std::lround(255 * b / coverage));
      pixel[3] = static_cast<std::uint8_t>(std::lround(255 * coverage / (kSamples * kSamples)));
    }
  }
  return icon;
}

}  // namespace zr::shell
