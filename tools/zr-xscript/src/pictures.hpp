#pragma once
// The scripted screen's pictures, drawn into BGRX buffers: a still background, a line of
// text-like glyphs that changes with every frame, and a moving textured "video" picture. Each
// frame of the changing pictures carries its frame number as time-stamp codes inside it, so a
// viewer can tell a whole picture from a torn one.
#include <cstdint>
#include <vector>

namespace zr::xscript {

struct Buffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB

  Buffer(int w, int h, std::uint32_t fill = 0) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
  void fill(int x, int y, int w, int h, std::uint32_t rgb);
  void stamp(int x, int y, std::uint32_t value);
};

// The workload's layout on a 1920×1080 screen.
struct Layout {
  static constexpr int kWidth = 1920, kHeight = 1080;
  static constexpr int kLineX = 260, kLineY = 500, kLineW = 1400, kLineH = 24;
  static constexpr int kVideoX = 320, kVideoY = 180, kVideoW = 1280, kVideoH = 720;
  // The corner code: the bottom-left corner of the screen.
  static constexpr int kCornerX = 0, kCornerY = kHeight - 8;
};

// Frame `n` of the typing line (kLineW × kLineH): glyphs shifted by n, its code at its left end.
void draw_text_line(Buffer& line, std::uint32_t n);

// The moving texture behind the video pictures, made once; frame `n` is a window into it with
// codes at its top-left and bottom-right corners.
class VideoSource {
 public:
  VideoSource();
  void draw(Buffer& frame, std::uint32_t n) const;

 private:
  Buffer texture_;
};

}  // namespace zr::xscript
