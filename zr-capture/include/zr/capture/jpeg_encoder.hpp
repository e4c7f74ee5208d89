#pragma once
// Region encoding: one rectangle of a frame as a baseline JFIF JPEG.
#include <cstdint>

#include "zr/base/bytes.hpp"
#include "zr/capture/frame.hpp"

namespace zr::capture {

// Quality is clamped to 1…100; 4:2:0 chroma below 90, 4:4:4 from 90; standard (Annex K)
// Huffman and scaled quantization tables. Empty on failure: an empty rectangle, a side above
// 65,535, a rectangle reaching outside the frame, or a frame too short for its size.
Bytes encode_rect_jpeg(const CapturedFrame& frame, const DirtyRect& rect, std::uint8_t quality);

}  // namespace zr::capture
