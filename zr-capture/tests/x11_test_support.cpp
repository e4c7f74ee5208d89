#include "x11_test_support.hpp"

#include "x11/xlib_support.hpp"

namespace zr::capture::test {

void XvfbTest::SetUp() {
  std::string why;
  server_ = testing::XvfbServer::start(kWidth, kHeight, &why);
  if (!server_) {
    if (testing::running_in_ci()) FAIL() << "X11 tests need Xvfb in CI: " << why;
    GTEST_SKIP() << "no Xvfb here: " << why;
  }
  x11::init_xlib();
  client_.reset(XOpenDisplay(display_name().c_str()));
  ASSERT_TRUE(client_) << "cannot connect to " << display_name();
}

void XvfbTest::fill_root(int x, int y, unsigned w, unsigned h, unsigned long rgb) {
  Display* d = client();
  GC gc = XCreateGC(d, DefaultRootWindow(d), 0, nullptr);
  XSetForeground(d, gc, rgb);
  XFillRectangle(d, DefaultRootWindow(d), gc, x, y, w, h);
  XFreeGC(d, gc);
  XSync(d, False);
}

}  // namespace zr::capture::test
