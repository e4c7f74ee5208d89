#pragma once
// A frame buffer the tests paint: owns the bytes, hands out CapturedFrame views.
#include <cstdint>
#include <cstring>

#include "zr/capture/frame.hpp"

namespace zr::capture::test {

struct TestFrame {
  std::uint32_t width;
  std::uint32_t height;
  Bytes data;

  TestFrame(std::uint32_t w, std::uint32_t h) : width(w), height(h), data(std::size_t{w} * h * 4) {}

  CapturedFrame view() const { return {data, width, height}; }
  std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return data.data() + (std::size_t{y} * width + x) * 4; }
  void set(std::uint32_t x, std::uint32_t y, std::uint32_t bgra) { std::memcpy(pixel(x, y), &bgra, 4); }
  void fill(const DirtyRect& r, std::uint32_t bgra) {
    for (std::uint32_t y = r.y; y < r.y + r.h; ++y)
      for (std::uint32_t x = r.x; x < r.x + r.w; ++x) set(x, y, bgra);
  }
};

}  // namespace zr::capture::test
