#pragma once
// X11 test fixture: each test gets its own Xvfb and a plain Xlib connection for drawing and
// reading back.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "zr/base/result.hpp"  // before Xlib, which defines Status

#include <X11/Xlib.h>

#include "xvfb_server.hpp"

namespace zr::capture::test {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

class XvfbTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kWidth = 320;
  static constexpr std::uint32_t kHeight = 240;

  // Starts the server; skips (or, in CI, fails) when Xvfb cannot run here.
  void SetUp() override;

  const std::string& display_name() const { return server_->display_name(); }
  Display* client() const { return client_.get(); }
  void kill_server() { server_->kill(); }

  // Fills a rectangle of the root window in 0xRRGGBB and waits until the server has drawn it.
  void fill_root(int x, int y, unsigned w, unsigned h, unsigned long rgb);

  std::optional<testing::XvfbServer> server_;
  DisplayPtr client_;
};

}  // namespace zr::capture::test
