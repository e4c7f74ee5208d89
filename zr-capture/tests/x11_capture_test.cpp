// gtest and our headers before Xlib, whose macros (Status, None, Bool) clash with them.
#include <gtest/gtest.h>

#include "zr/capture/x11_backend.hpp"

#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <thread>

#include "x11_test_support.hpp"
#include "zr/capture/x11_backend.hpp"

namespace zr::capture {
namespace {

using test::XvfbTest;

// The pixel at (x, y) of a frame as 0xRRGGBB (the fourth byte is padding).
unsigned long rgb_at(const CapturedFrame& frame, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = frame.data.data() + (std::size_t{y} * frame.width + x) * 4;
  return (unsigned long)p[2] << 16 | (unsigned long)p[1] << 8 | p[0];
}

class X11Capture : public XvfbTest {};

TEST_F(X11Capture, ListsTheMonitorAndGrabsWhatIsDrawn) {
  const auto monitors = x11::list_monitors(display_name());
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].id, 0u);
  EXPECT_EQ(monitors[0].x, 0);
  EXPECT_EQ(monitors[0].y, 0);
  EXPECT_EQ(monitors[0].w, kWidth);
  EXPECT_EQ(monitors[0].h, kHeight);
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_FALSE(monitors[0].name.empty());

  fill_root(10, 20, 30, 40, 0xFF0000);
  auto opened = x11::open_capturer(display_name(), 0);
  ASSERT_TRUE(opened) << opened.error().message();
  Capturer& capturer = **opened;
  EXPECT_EQ(capturer.monitor(), monitors[0]);
  EXPECT_FALSE(capturer.has_frame());
  EXPECT_TRUE(std::all_of(capturer.frame().data.begin(), capturer.frame().data.end(), [](auto b) { return b == 0; }));

  // The first grab of a static screen returns the picture at once.
  auto first = capturer.grab(0);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_TRUE(first->has_value());
  EXPECT_TRUE(capturer.has_frame());
  const CapturedFrame frame = **first;
  ASSERT_EQ(frame.width, kWidth);
  ASSERT_EQ(frame.height, kHeight);
  ASSERT_EQ(frame.data.size(), std::size_t{kWidth} * kHeight * 4);
  EXPECT_EQ(rgb_at(frame, 10, 20), 0xFF0000u);
  EXPECT_EQ(rgb_at(frame, 39, 59), 0xFF0000u);

  // Every pixel equals what a plain XGetImage of the root reads.
  XImage* plain = XGetImage(client(), DefaultRootWindow(client()), 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
  ASSERT_NE(plain, nullptr);
  std::size_t mismatches = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      if (rgb_at(frame, x, y) != (XGetPixel(plain, x, y) & 0xFFFFFF)) ++mismatches;
  XDestroyImage(plain);
  EXPECT_EQ(mismatches, 0u);

  // Nothing changed: the grab times out, the picture stays.
  auto idle = capturer.grab(50);
  ASSERT_TRUE(idle);
  EXPECT_FALSE(idle->has_value());
  EXPECT_EQ(rgb_at(capturer.frame(), 10, 20), 0xFF0000u);

  fill_root(100, 100, 8, 8, 0x0000FF);
  auto changed = capturer.grab(5000);
  ASSERT_TRUE(changed) << changed.error().message();
  ASSERT_TRUE(changed->has_value());
  EXPECT_EQ(rgb_at(**changed, 100, 100), 0x0000FFu);
  EXPECT_EQ(rgb_at(**changed, 10, 20), 0xFF0000u);
}

// Every pixel of the frame equals what a plain XGetImage of the root reads now.
std::size_t mismatches_with_screen(Display* d, const CapturedFrame& frame) {
  XImage* plain = XGetImage(d, DefaultRootWindow(d), 0, 0, frame.width, frame.height, AllPlanes, ZPixmap);
  if (!plain) return SIZE_MAX;
  std::size_t mismatches = 0;
  for (std::uint32_t y = 0; y < frame.height; ++y)
    for (std::uint32_t x = 0; x < frame.width; ++x)
      if (rgb_at(frame, x, y) != (XGetPixel(plain, x, y) & 0xFFFFFF)) ++mismatches;
  XDestroyImage(plain);
  return mismatches;
}

TEST_F(X11Capture, GrabReadsOnlyTheDamagedRowsIntoTheirPlace) {
  auto opened = x11::open_capturer(display_name(), 0);
  ASSERT_TRUE(opened) << opened.error().message();
  Capturer& capturer = **opened;
  ASSERT_TRUE(capturer.grab(0));
  EXPECT_EQ(capturer.changed_area(), RowBands::all(kHeight));

  // Changes far apart and near each other: the changed area is exactly theirs, and the frame
  // still equals the whole screen.
  fill_root(10, 5, 20, 3, 0x00FF00);
  fill_root(200, 200, 30, 10, 0xFF00FF);
  fill_root(0, 100, 5, 2, 0x123456);
  fill_root(40, 110, 5, 2, 0x654321);
  // The notices may not all have arrived before the first read: later grabs take the rest.
  RowBands changed;
  while (changed.rows() < 17) {
    auto grabbed = capturer.grab(2000);
    ASSERT_TRUE(grabbed) << grabbed.error().message();
    ASSERT_TRUE(grabbed->has_value());
    changed.add(capturer.changed_area());
  }
  EXPECT_EQ(changed.bands(),
            (std::vector<RowBand>{{5, 3, 10, 30}, {100, 2, 0, 5}, {110, 2, 40, 45}, {200, 10, 200, 230}}));
  EXPECT_EQ(mismatches_with_screen(client(), capturer.frame()), 0u);

  // Nothing new: nothing written. A refresh reads everything at once.
  auto idle = capturer.grab(30);
  ASSERT_TRUE(idle);
  EXPECT_FALSE(idle->has_value());
  EXPECT_TRUE(capturer.changed_area().empty());
  capturer.refresh_whole();
  auto whole = capturer.grab(0);
  ASSERT_TRUE(whole && whole->has_value());
  EXPECT_EQ(capturer.changed_area(), RowBands::all(kHeight));
}

TEST_F(X11Capture, WaitReportsNewsWithoutCopyingAndEndsOnWake) {
  auto opened = x11::open_capturer(display_name(), 0);
  ASSERT_TRUE(opened) << opened.error().message();
  Capturer& capturer = **opened;
  ASSERT_TRUE(capturer.grab(0));
  ASSERT_TRUE(capturer.reports_pointer_motion()) << "Xvfb has XInput 2";
  (void)capturer.cursor_state();
  (void)capturer.wait(Capturer::Clock::now());  // the news of opening

  // Nothing happens: the deadline ends the wait.
  auto quiet = capturer.wait(Capturer::Clock::now() + std::chrono::milliseconds(30));
  ASSERT_TRUE(quiet);
  EXPECT_EQ(*quiet, ScreenChanges{});

  // A drawing is news of the picture; the frame stays as it was until a grab.
  fill_root(50, 50, 10, 10, 0xFFFFFF);
  auto drawn = capturer.wait(Capturer::Clock::now() + std::chrono::seconds(5));
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(drawn->picture);
  EXPECT_EQ(rgb_at(capturer.frame(), 55, 55), 0u);
  ASSERT_TRUE(capturer.grab(0));
  EXPECT_EQ(rgb_at(capturer.frame(), 55, 55), 0xFFFFFFu);

  // Pointer motion through XTest is news of the cursor.
  auto injector = x11::open_injector(display_name());
  ASSERT_TRUE(injector);
  (*injector)->inject_mouse_move(120, 130);
  auto moved = capturer.wait(Capturer::Clock::now() + std::chrono::seconds(5));
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->cursor);
  EXPECT_EQ(capturer.cursor_state(), (CursorState{120, 130, true}));

  // A wait without a limit ends when another thread wakes it, and a wake before the wait
  // is not lost.
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    capturer.wake();
  });
  auto woken = capturer.wait(std::nullopt);
  waker.join();
  ASSERT_TRUE(woken);
  EXPECT_EQ(*woken, ScreenChanges{});
  capturer.wake();
  auto early = capturer.wait(std::nullopt);
  ASSERT_TRUE(early);
  EXPECT_EQ(*early, ScreenChanges{});
}

TEST_F(X11Capture, OpenErrors) {
  auto missing = x11::open_capturer(display_name(), 5);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "monitor 5 não encontrado");

  auto backend = x11::make_backend(display_name());
  EXPECT_EQ(backend->list_monitors().size(), 1u);
  EXPECT_TRUE(backend->open(0));
}

TEST_F(X11Capture, CursorPositionAndBlankCursor) {
  auto opened = x11::open_capturer(display_name(), 0);
  ASSERT_TRUE(opened);
  Capturer& capturer = **opened;
  Display* d = client();
  const Window root = DefaultRootWindow(d);

  XWarpPointer(d, None, root, 0, 0, 0, 0, 100, 200);
  XSync(d, False);
  EXPECT_EQ(capturer.cursor_state(), (CursorState{100, 200, true}));

  // A cursor of one transparent pixel: X11's way of hiding the pointer.
  char bits[1] = {0};
  Pixmap empty = XCreateBitmapFromData(d, root, bits, 1, 1);
  XColor black{};
  Cursor blank = XCreatePixmapCursor(d, empty, empty, &black, &black, 0, 0);
  XDefineCursor(d, root, blank);
  XSync(d, False);
  std::optional<CursorState> state;
  for (int i = 0; i < 100; ++i) {  // the change reaches the capturer as an event
    state = capturer.cursor_state();
    if (state && !state->visible) break;
    usleep(10000);
  }
  EXPECT_EQ(state, (CursorState{100, 200, false}));
  XFreeCursor(d, blank);
  XFreePixmap(d, empty);
}

TEST_F(X11Capture, LayoutChangeAndLostServerGiveLost) {
  auto opened = x11::open_capturer(display_name(), 0);
  ASSERT_TRUE(opened);
  Capturer& capturer = **opened;
  ASSERT_TRUE(capturer.grab(0));

  // Turning the monitor's CRTC off and on again is a layout change.
  Display* d = client();
  const Window root = DefaultRootWindow(d);
  XRRScreenResources* resources = XRRGetScreenResources(d, root);
  ASSERT_NE(resources, nullptr);
  ASSERT_GE(resources->ncrtc, 1);
  const RRCrtc crtc = resources->crtcs[0];
  XRRCrtcInfo* info = XRRGetCrtcInfo(d, resources, crtc);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(XRRSetCrtcConfig(d, resources, crtc, CurrentTime, 0, 0, None, RR_Rotate_0, nullptr, 0), Success);
  auto after_change = capturer.grab(2000);
  ASSERT_FALSE(after_change);
  EXPECT_EQ(after_change.error().message(), "captura perdida (troca de modo, bloqueio ou UAC); recriar");
  ASSERT_EQ(XRRSetCrtcConfig(d, resources, crtc, CurrentTime, info->x, info->y, info->mode, info->rotation,
                             info->outputs, info->noutput),
            Success);
  XRRFreeCrtcInfo(info);
  XRRFreeScreenResources(resources);

  auto reopened = x11::open_capturer(display_name(), 0);
  ASSERT_TRUE(reopened) << reopened.error().message();
  EXPECT_EQ((*reopened)->monitor().w, kWidth);
  ASSERT_TRUE((*reopened)->grab(0));

  client_.reset();
  kill_server();
  auto after_kill = (*reopened)->grab(2000);
  ASSERT_FALSE(after_kill);
  EXPECT_EQ(after_kill.error().kind, CaptureError::Kind::Lost);
  EXPECT_EQ((*reopened)->cursor_state(), std::nullopt);
  // Later calls keep answering (no exit, no crash).
  EXPECT_FALSE((*reopened)->grab(10));
}

TEST(X11Backend, NoDisplayIsUnsupported) {
  // A display number no test server uses, and the empty name (which must not mean $DISPLAY).
  for (const std::string name : {":65000", ""}) {
    auto opened = x11::open_capturer(name, 0);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message(), "sem suporte nesta plataforma");
    EXPECT_TRUE(x11::list_monitors(name).empty());
    auto injector = x11::open_injector(name);
    ASSERT_FALSE(injector);
    EXPECT_EQ(injector.error().kind, CaptureError::Kind::Unsupported);
  }
}

}  // namespace
}  // namespace zr::capture
