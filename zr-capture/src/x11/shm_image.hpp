#pragma once
// The shared-memory image of one monitor: XImage header, SysV segment, server attachment. It is
// the capturer's frame buffer; the server writes rows straight into their place in it.
#include <cstdint>
#include <optional>
#include <string>

#include "x11/xlib_support.hpp"
#include "zr/capture/row_bands.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace zr::capture::x11 {

class ShmImage {
 public:
  explicit ShmImage(Display* display);
  ~ShmImage();
  ShmImage(const ShmImage&) = delete;
  ShmImage& operator=(const ShmImage&) = delete;

  // An error text when the image or its segment cannot be made or attached.
  std::optional<std::string> create(Visual* visual, unsigned depth, std::uint32_t w, std::uint32_t h);

  // Reads rows band.y … band.y + band.h − 1 of the drawable area whose top-left corner is at
  // (x, y) into the same rows of the image: one request and its reply. False when the server
  // refused (the caller's error trap has the reason).
  bool read_rows(Drawable drawable, int x, int y, const RowBand& band);

  XImage* image() const { return image_; }
  std::size_t row_bytes() const { return static_cast<std::size_t>(image_->bytes_per_line); }

 private:
  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo info_{};
  bool attached_ = false;
};

}  // namespace zr::capture::x11
