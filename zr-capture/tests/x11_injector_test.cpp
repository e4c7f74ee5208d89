// gtest and our headers before Xlib, whose macros (Status, None, Bool) clash with them.
#include <gtest/gtest.h>

#include "zr/capture/x11_backend.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "x11_test_support.hpp"
#include "zr/capture/key_codes.hpp"
#include "zr/capture/x11_backend.hpp"

namespace zr::capture {
namespace {

// A window covering the screen that records what reaches it.
class X11Injection : public test::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Display* d = client();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask | ExposureMask;
    window_ = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(d, window_);
    XEvent event;
    XWindowEvent(d, window_, ExposureMask, &event);  // mapped and viewable
    XSetInputFocus(d, window_, RevertToParent, CurrentTime);
    XSync(d, False);
    auto injector = x11::open_injector(display_name());
    ASSERT_TRUE(injector) << injector.error().message();
    injector_ = std::move(*injector);
  }

  // The input events that reach the window within a short while.
  std::vector<XEvent> events(std::size_t wanted) {
    std::vector<XEvent> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (got.size() < wanted && std::chrono::steady_clock::now() < deadline) {
      XEvent event;
      if (XCheckWindowEvent(client(), window_, ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask,
                            &event)) {
        got.push_back(event);
      } else {
        usleep(2000);
      }
    }
    return got;
  }

  KeySym keysym_of(const XEvent& event) { return XkbKeycodeToKeysym(client(), event.xkey.keycode, 0, 0); }

  Window window_ = None;
  std::unique_ptr<InputInjector> injector_;
};

TEST_F(X11Injection, MovesAndClicksInDesktopPixels) {
  // The pointer starts at the centre, (160, 120): one pixel off it, so a move still in the
  // injector's connection is not mistaken for one done.
  injector_->inject_mouse_move(160, 119);
  // The injector only flushes its own connection: wait until the server has moved the pointer.
  int x = 0, y = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (;;) {
    Window root, child;
    int wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(client(), DefaultRootWindow(client()), &root, &child, &x, &y, &wx, &wy, &mask);
    if ((x == 160 && y == 119) || std::chrono::steady_clock::now() >= deadline) break;
    usleep(2000);
  }
  EXPECT_EQ(x, 160);  // no round trip through the normalised value
  EXPECT_EQ(y, 119);

  struct Click {
    std::uint8_t button;
    unsigned x_button;
  };
  const std::vector<Click> clicks = {{0, 1}, {1, 2}, {2, 3}, {3, 8}, {4, 9}};
  for (const Click& c : clicks) {
    injector_->inject_mouse_button(c.button, true, 50, 60);
    injector_->inject_mouse_button(c.button, false, 50, 60);
    const auto got = events(2);
    ASSERT_EQ(got.size(), 2u) << int(c.button);
    EXPECT_EQ(got[0].type, ButtonPress);
    EXPECT_EQ(got[0].xbutton.button, c.x_button);
    EXPECT_EQ(got[0].xbutton.x_root, 50);
    EXPECT_EQ(got[0].xbutton.y_root, 60);
    EXPECT_EQ(got[1].type, ButtonRelease);
  }
  injector_->inject_mouse_button(5, true, 50, 60);  // no such button: nothing
  EXPECT_TRUE(events(1).empty());
}

TEST_F(X11Injection, WheelInNotches) {
  injector_->inject_wheel(0, 240, 10, 10);   // two notches away from the user
  injector_->inject_wheel(-120, 0, 10, 10);  // one to the left
  injector_->inject_wheel(0, -60, 10, 10);   // half a notch: carried
  injector_->inject_wheel(0, -60, 10, 10);   // completes one notch toward the user
  const auto got = events(8);
  ASSERT_EQ(got.size(), 8u);
  const unsigned expected[] = {4, 4, 4, 4, 6, 6, 5, 5};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].type, i % 2 == 0 ? ButtonPress : ButtonRelease) << i;
    EXPECT_EQ(got[i].xbutton.button, expected[i]) << i;
  }
}

TEST_F(X11Injection, KeysArriveAsTheirPhysicalKeys) {
  struct Case {
    const char* code;
    KeySym keysym;
  };
  const std::vector<Case> cases = {{"KeyQ", XK_q},          {"Digit7", XK_7},       {"Enter", XK_Return},
                                   {"NumpadEnter", XK_KP_Enter}, {"ArrowLeft", XK_Left}, {"F5", XK_F5},
                                   {"ControlRight", XK_Control_R}};
  for (const Case& c : cases) {
    const VirtualKey key = key_code_to_vk(c.code);
    injector_->inject_key(key.vk, key.kind == KeyKind::Extended, true);
    injector_->inject_key(key.vk, key.kind == KeyKind::Extended, false);
    const auto got = events(2);
    ASSERT_EQ(got.size(), 2u) << c.code;
    EXPECT_EQ(got[0].type, KeyPress);
    EXPECT_EQ(keysym_of(got[0]), c.keysym) << c.code;
    EXPECT_EQ(got[1].type, KeyRelease);
  }
}

TEST_F(X11Injection, ReleaseModifiersLetsGoOfHeldKeys) {
  const VirtualKey shift = key_code_to_vk("ShiftLeft");
  const VirtualKey alt = key_code_to_vk("AltRight");
  injector_->inject_key(shift.vk, false, true);
  injector_->inject_key(alt.vk, true, true);
  ASSERT_EQ(events(2).size(), 2u);
  injector_->release_modifiers();
  const auto got = events(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].type, KeyRelease);
  EXPECT_EQ(keysym_of(got[0]), XK_Shift_L);
  EXPECT_EQ(got[1].type, KeyRelease);
  EXPECT_EQ(keysym_of(got[1]), XK_Alt_R);

  char keys[32];
  XQueryKeymap(client(), keys);
  EXPECT_TRUE(std::all_of(std::begin(keys), std::end(keys), [](char k) { return k == 0; }));

  // After the server is gone the injector stays quiet.
  client_.reset();
  kill_server();
  injector_->inject_mouse_move(1, 1);
  injector_->release_modifiers();
}

// A session's injector is used from whichever thread of its pool runs the session: the loss of
// the server noticed on one thread must not block the next call, or the close, on another.
TEST_F(X11Injection, ALostServerDoesNotBlockAnotherThread) {
  client_.reset();
  kill_server();
  // The loss is noticed on one thread, which stays alive (a finished thread's id may be
  // handed to the next one).
  std::promise<void> noticed;
  std::promise<void> release;
  std::thread first([&] {
    for (int i = 0; i < 50; ++i) {
      injector_->inject_mouse_move(i, i);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    noticed.set_value();
    release.get_future().wait();
  });
  noticed.get_future().wait();
  std::promise<void> closed;
  auto done = closed.get_future();
  std::thread closer([&] {
    injector_->release_modifiers();
    injector_.reset();
    closed.set_value();
  });
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // The closing thread is stuck inside Xlib for good: nothing can be cleaned up.
    std::fprintf(stderr, "closing the injector of a lost display blocked\n");
    std::abort();
  }
  closer.join();
  release.set_value();
  first.join();
}

}  // namespace
}  // namespace zr::capture
