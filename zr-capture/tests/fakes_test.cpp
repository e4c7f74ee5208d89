#include <gtest/gtest.h>

#include <thread>

#include "zr/capture/fake_capture.hpp"
#include "zr/capture/fake_injector.hpp"

namespace zr::capture {
namespace {

std::vector<MonitorInfo> two_monitors() {
  return {{0, "A", 0, 0, 128, 64, true}, {1, "B", 128, 0, 64, 64, false}};
}

TEST(FakeCapture, FirstGrabCopiesThenWaitsForChanges) {
  auto screen = std::make_shared<FakeScreen>(two_monitors());
  FakeCaptureBackend backend(screen);
  EXPECT_EQ(backend.list_monitors(), two_monitors());

  auto capturer = backend.open(0);
  ASSERT_TRUE(capturer);
  Capturer& c = **capturer;
  EXPECT_FALSE(c.has_frame());
  EXPECT_EQ(c.frame().data.size(), 128u * 64 * 4);

  screen->fill(0, {0, 0, 1, 1}, 0x11223344);
  auto first = c.grab(1000);
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->has_value());
  EXPECT_TRUE(c.has_frame());
  EXPECT_EQ((*first)->data[0], 0x44);

  auto idle = c.grab(5);  // nothing new: times out
  ASSERT_TRUE(idle);
  EXPECT_FALSE(idle->has_value());

  std::thread painter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    screen->fill(0, {10, 10, 5, 5}, 0xFFFFFFFF);
  });
  auto changed = c.grab(5000);
  painter.join();
  ASSERT_TRUE(changed);
  ASSERT_TRUE(changed->has_value());
  EXPECT_EQ((*changed)->data[(10 * 128 + 10) * 4], 0xFF);
  EXPECT_EQ(c.frame().data[(10 * 128 + 10) * 4], 0xFF);
}

TEST(FakeCapture, FailuresAndLayoutChanges) {
  auto screen = std::make_shared<FakeScreen>(two_monitors());
  FakeCaptureBackend backend(screen);

  auto missing = backend.open(5);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "monitor 5 não encontrado");

  screen->fail_next_opens(2, CaptureError::other("bloqueado"));
  EXPECT_EQ(backend.open(0).error(), CaptureError::other("bloqueado"));
  EXPECT_EQ(backend.open(0).error(), CaptureError::other("bloqueado"));
  auto opened = backend.open(1);
  ASSERT_TRUE(opened);
  EXPECT_EQ(screen->open_attempts(), 4u);

  screen->fail_next_grab(CaptureError::lost());
  EXPECT_EQ((*opened)->grab(10).error(), CaptureError::lost());
  ASSERT_TRUE((*opened)->grab(10));

  // Monitor 1 changes size: its capturer is lost, a new one opens.
  screen->set_monitors({{0, "A", 0, 0, 128, 64, true}, {1, "B", 128, 0, 32, 32, false}});
  EXPECT_EQ((*opened)->grab(10).error().kind, CaptureError::Kind::Lost);
  auto reopened = backend.open(1);
  ASSERT_TRUE(reopened);
  EXPECT_EQ((*reopened)->frame().width, 32u);
}

TEST(FakeCapture, Cursor) {
  auto screen = std::make_shared<FakeScreen>(two_monitors());
  FakeCaptureBackend backend(screen);
  auto capturer = backend.open(0);
  ASSERT_TRUE(capturer);
  EXPECT_EQ((*capturer)->cursor_state(), std::nullopt);
  screen->set_cursor(CursorState{100, 200, false});
  EXPECT_EQ((*capturer)->cursor_state(), (CursorState{100, 200, false}));
}

TEST(FakeCapture, GrabsCopyOnlyThePaintedRowsAndWaitsReportNews) {
  auto screen = std::make_shared<FakeScreen>(two_monitors());
  FakeCaptureBackend backend(screen);
  auto opened = backend.open(0);
  ASSERT_TRUE(opened);
  Capturer& c = **opened;
  EXPECT_TRUE(c.reports_pointer_motion());
  ASSERT_TRUE(c.grab(0));
  EXPECT_EQ(c.changed_area(), RowBands::all(64));

  screen->fill(0, {0, 3, 2, 2}, 0x01010101);
  screen->fill(0, {5, 40, 2, 1}, 0x02020202);
  screen->fill(1, {0, 10, 1, 1}, 0x03030303);  // another monitor: no news here
  auto news = c.wait(Capturer::Clock::now());
  ASSERT_TRUE(news);
  EXPECT_EQ(*news, (ScreenChanges{true, false}));
  EXPECT_EQ(c.frame().data[(3 * 128) * 4], 0) << "a wait copies nothing";
  ASSERT_TRUE(c.grab(0));
  EXPECT_EQ(c.changed_area().bands(), (std::vector<RowBand>{{3, 2, 0, 2}, {40, 1, 5, 7}}));
  EXPECT_EQ(Bytes(c.frame().data.begin(), c.frame().data.end()), screen->pixels(0));

  // What was copied is no news; a grab with nothing new writes nothing.
  auto quiet = c.wait(Capturer::Clock::now() + std::chrono::milliseconds(5));
  ASSERT_TRUE(quiet);
  EXPECT_EQ(*quiet, ScreenChanges{});
  auto idle = c.grab(0);
  ASSERT_TRUE(idle);
  EXPECT_FALSE(idle->has_value());
  EXPECT_TRUE(c.changed_area().empty());
  c.refresh_whole();
  auto whole = c.grab(0);
  ASSERT_TRUE(whole && whole->has_value());
  EXPECT_EQ(c.changed_area(), RowBands::all(64));

  screen->set_cursor(CursorState{1, 2, true});
  news = c.wait(std::nullopt);
  ASSERT_TRUE(news);
  EXPECT_EQ(*news, (ScreenChanges{false, true}));

  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.wake();
  });
  news = c.wait(std::nullopt);
  waker.join();
  ASSERT_TRUE(news);
  EXPECT_EQ(*news, ScreenChanges{});

  screen->fail_next_grab(CaptureError::lost());
  EXPECT_EQ(c.wait(std::nullopt).error(), CaptureError::lost());

  // Without motion events the cursor is left to be polled.
  screen->set_pointer_motion_events(false);
  auto polled = backend.open(0);
  ASSERT_TRUE(polled);
  EXPECT_FALSE((*polled)->reports_pointer_motion());
  (void)(*polled)->wait(Capturer::Clock::now());
  screen->set_cursor(CursorState{3, 4, true});
  news = (*polled)->wait(Capturer::Clock::now() + std::chrono::milliseconds(5));
  ASSERT_TRUE(news);
  EXPECT_EQ(*news, ScreenChanges{});
}

TEST(FakeInjector, RecordsCallsInOrder) {
  FakeInjector injector;
  injector.inject_mouse_move(1, 2);
  injector.inject_mouse_button(0, true, 3, 4);
  injector.inject_wheel(0, 120, 5, 6);
  injector.inject_key(13, true, true);
  injector.release_modifiers();
  const std::vector<InjectedInput> expected = {MoveCall{1, 2}, ButtonCall{0, true, 3, 4}, WheelCall{0, 120, 5, 6},
                                               KeyCall{13, true, true}, ReleaseModifiersCall{}};
  EXPECT_EQ(injector.calls(), expected);
  injector.clear();
  EXPECT_TRUE(injector.calls().empty());
}

TEST(CaptureError, Texts) {
  EXPECT_EQ(CaptureError::monitor_not_found(5).message(), "monitor 5 não encontrado");
  EXPECT_EQ(CaptureError::lost().message(), "captura perdida (troca de modo, bloqueio ou UAC); recriar");
  EXPECT_EQ(CaptureError::unsupported().message(), "sem suporte nesta plataforma");
  EXPECT_EQ(CaptureError::other("XShmGetImage: falhou").message(), "XShmGetImage: falhou");
}

}  // namespace
}  // namespace zr::capture
