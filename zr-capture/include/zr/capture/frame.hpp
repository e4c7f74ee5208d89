#pragma once
// CapturedFrame and DirtyRect: the picture of one monitor and a rectangle of it.
#include <cstdint>

#include "zr/base/bytes.hpp"

namespace zr::capture {

// The last copied picture of one monitor: width × height pixels, rows top to bottom without
// padding, 4 bytes per pixel in the order blue, green, red, alpha. On X11 the fourth byte is
// whatever the server keeps there (depth-24 padding); nothing reads it.
// A view: the bytes belong to the capturer (or the test) and stay valid until its next grab.
struct CapturedFrame {
  ByteView data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A rectangle in pixels of a frame; becomes x, y, w, h of a Frame message.
struct DirtyRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;

  bool operator==(const DirtyRect&) const = default;
};

}  // namespace zr::capture
