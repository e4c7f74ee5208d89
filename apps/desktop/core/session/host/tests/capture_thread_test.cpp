// The capture thread against the fake screen: pictures, cursor, flow control, open failures,
// lost capturers and the ways it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <boost/asio/io_context.hpp>

#include "capture_test_support.hpp"
#include "zr/base/log.hpp"
#include "zr/base/testing/log_capture.hpp"
#include "zr/capture/change_detection.hpp"
#include "zr/capture/fake_capture.hpp"
#include "zr/session/host/capture_thread.hpp"

namespace zr::session {
namespace {

using namespace test;
namespace host = protocol::host;
using capture::DirtyRect;
using capture::MonitorInfo;

constexpr std::uint32_t kTile = capture::kTileSize;
constexpr std::int32_t kTileI = static_cast<std::int32_t>(kTile);

// Distinct pixels per tile, so JPEG output depends on the quality.
void paint_pattern(capture::FakeScreen& screen, std::uint32_t id, std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  for (std::uint32_t y = 0; y < h; y += 16) {
    for (std::uint32_t x = 0; x < w; x += 16) {
      screen.fill(id, {std::int32_t(x), std::int32_t(y), 16, 16}, (x * 7 + y * 13 + seed * 101) * 0x010305u);
    }
  }
}

template <typename T>
std::vector<T> only(const std::vector<protocol::HostMsg>& msgs) {
  std::vector<T> out;
  for (const auto& msg : msgs) {
    if (auto* m = std::get_if<T>(&msg)) out.push_back(*m);
  }
  return out;
}

class CaptureThreadTest : public ::testing::Test {
 protected:
  // One monitor of 4 × 2 tiles, at an origin other than (0, 0).
  MonitorInfo monitor{0, "A", 100, 50, 4 * kTile, 2 * kTile, true};
  std::shared_ptr<capture::FakeScreen> screen = std::make_shared<capture::FakeScreen>(std::vector{monitor});
  std::shared_ptr<capture::FakeCaptureBackend> backend = std::make_shared<capture::FakeCaptureBackend>(screen);
  std::shared_ptr<CaptureControl> control = std::make_shared<CaptureControl>(0, 85);
  boost::asio::io_context io;
  CaptureChannel channel = make_capture_channel(io.get_executor());
  CaptureTiming fast{std::chrono::milliseconds(5), std::chrono::milliseconds(2), std::chrono::milliseconds(2),
                     std::chrono::milliseconds(2)};

  std::unique_ptr<CaptureThread> start(CaptureTiming timing) {
    return std::make_unique<CaptureThread>(backend, control, std::move(channel.sender), timing);
  }

  // Collects messages until `done` holds for what was collected so far.
  std::vector<protocol::HostMsg> collect_until(const std::function<bool(const std::vector<protocol::HostMsg>&)>& done,
                                               std::chrono::milliseconds bound = 5s) {
    std::vector<protocol::HostMsg> all;
    eventually([&] {
      for (auto& msg : drain(channel.receiver)) all.push_back(std::move(msg));
      return done(all);
    }, bound);
    return all;
  }
};

TEST_F(CaptureThreadTest, FirstPictureIsOneKeyFrameAtTheMaximumQualityThenUpdates) {
  paint_pattern(*screen, 0, monitor.w, monitor.h, 1);
  auto thread = start(CaptureTiming{});
  auto msgs = collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); });
  auto frames = only<host::Frame>(msgs);
  ASSERT_EQ(frames.size(), 1u);
  const host::Frame& first = frames[0];
  EXPECT_EQ(first.monitor, 0u);
  EXPECT_EQ((DirtyRect{std::int32_t(first.x), std::int32_t(first.y), first.w, first.h}),
            (DirtyRect{0, 0, monitor.w, monitor.h}));
  EXPECT_TRUE(first.keyframe);
  const Bytes pixels = screen->pixels(0);
  EXPECT_EQ(first.jpeg, capture::encode_rect_jpeg({pixels, monitor.w, monitor.h}, {0, 0, monitor.w, monitor.h}, 85));

  // One changed tile: an update of that tile only, at the same quality.
  screen->fill(0, {kTileI, kTileI, kTile, kTile}, 0x00FF8040);
  msgs = collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); });
  frames = only<host::Frame>(msgs);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_FALSE(frames[0].keyframe);
  EXPECT_EQ((DirtyRect{std::int32_t(frames[0].x), std::int32_t(frames[0].y), frames[0].w, frames[0].h}),
            (DirtyRect{kTileI, kTileI, kTile, kTile}));
  EXPECT_EQ(quantization_tables(frames[0].jpeg), tables_at_quality(85));

  // A key-frame request sends the whole picture again without any change on screen.
  control->keyframe = true;
  msgs = collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); });
  frames = only<host::Frame>(msgs);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].keyframe);
  EXPECT_EQ(frames[0].w, monitor.w);
}

TEST_F(CaptureThreadTest, QualityFollowsALoweredMaximumAtOnce) {
  paint_pattern(*screen, 0, monitor.w, monitor.h, 1);
  control->quality = 50;
  auto thread = start(fast);
  auto frames = only<host::Frame>(collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); }));
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(quantization_tables(frames[0].jpeg), tables_at_quality(50));
}

TEST_F(CaptureThreadTest, CongestedChannelSendsNothingAndQualityFallsToTheFloor) {
  // 9 tiles in a row; every other one keeps changing: 5 separate rects per round.
  MonitorInfo wide{0, "W", 0, 0, 9 * kTile, kTile, true};
  screen->set_monitors({wide});
  paint_pattern(*screen, 0, wide.w, wide.h, 1);
  std::atomic<bool> painting{true};
  std::thread painter([&] {
    for (std::uint32_t n = 2; painting; ++n) {
      for (std::int32_t tile = 0; tile < 9; tile += 2) screen->fill(0, {tile * kTileI, 0, kTile, kTile}, n * 0x00010307u);
      std::this_thread::sleep_for(1ms);
    }
  });
  auto thread = start(CaptureTiming{std::chrono::milliseconds(5), std::chrono::milliseconds(2),
                                    std::chrono::milliseconds(2), std::chrono::milliseconds(10)});

  // The channel fills until a whole batch no longer fits, then stays where it is.
  std::size_t size = 0;
  auto stable_since = std::chrono::steady_clock::now();
  eventually([&] {
    const std::size_t now = channel.receiver.size();
    if (now != size) {
      size = now;
      stable_since = std::chrono::steady_clock::now();
    }
    return size > 0 && std::chrono::steady_clock::now() - stable_since > 400ms;
  }, 10s);
  EXPECT_GT(size, kCaptureChannelCapacity - 5) << "a batch of 5 that fitted was not sent";
  EXPECT_LE(size, kCaptureChannelCapacity);
  const std::uint32_t grabs_before = screen->grabs();
  std::this_thread::sleep_for(200ms);
  EXPECT_GE(screen->grabs(), grabs_before + 7) << "congested rounds keep running";
  EXPECT_EQ(channel.receiver.size(), size) << "nothing is sent while the batch does not fit";

  auto queued = only<host::Frame>(drain(channel.receiver));
  ASSERT_FALSE(queued.empty());
  EXPECT_TRUE(queued.front().keyframe);
  EXPECT_EQ(quantization_tables(queued.front().jpeg), tables_at_quality(85));

  // With room again, the next batch goes out at the floor reached meanwhile.
  auto after = only<host::Frame>(collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); }));
  painting = false;
  painter.join();
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(quantization_tables(after.front().jpeg), tables_at_quality(35));
}

DirtyRect rect_of(const host::Frame& frame) {
  return {std::int32_t(frame.x), std::int32_t(frame.y), frame.w, frame.h};
}

TEST_F(CaptureThreadTest, AnEarlyChangeIsDelayedToThePaceMarkNotLost) {
  paint_pattern(*screen, 0, monitor.w, monitor.h, 1);
  CaptureTiming timing = fast;
  timing.pace = std::chrono::milliseconds(150);
  auto thread = start(timing);
  auto first = collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); });
  const auto first_at = std::chrono::steady_clock::now();

  // Changed right after a picture went out, and nothing changes after it: it still goes out,
  // alone, once the pace since the last grab has passed.
  screen->fill(0, {0, 0, kTile, kTile}, 0x00ABCDEF);
  auto frames = only<host::Frame>(collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); }));
  const auto second_at = std::chrono::steady_clock::now();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(rect_of(frames[0]), (DirtyRect{0, 0, kTile, kTile}));
  EXPECT_GE(second_at - first_at, 120ms) << "the pace counts from the previous grab";
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(only<host::Frame>(drain(channel.receiver)).empty());
}

TEST_F(CaptureThreadTest, APictureDrawnInSeveralStepsIsGrabbedOnceItSettles) {
  MonitorInfo tall{0, "T", 0, 0, 2 * kTile, 6 * kTile, true};
  screen->set_monitors({tall});
  paint_pattern(*screen, 0, tall.w, tall.h, 1);
  CaptureTiming timing = fast;
  timing.settle_quiet = 40ms;
  timing.settle_limit = 2s;
  auto thread = start(timing);
  collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); });

  // Six strips a few milliseconds apart: one grab after the last, so one rectangle.
  for (std::int32_t strip = 0; strip < 6; ++strip) {
    screen->fill(0, {0, strip * kTileI, kTile, kTile}, 0x00102030u + std::uint32_t(strip));
    std::this_thread::sleep_for(5ms);
  }
  auto frames = only<host::Frame>(collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); }));
  std::this_thread::sleep_for(100ms);
  for (auto& more : only<host::Frame>(drain(channel.receiver))) frames.push_back(more);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(rect_of(frames[0]), (DirtyRect{0, 0, kTile, 6 * kTile}));

  // A client that never stops drawing is still grabbed, at the settle limit.
  timing.settle_limit = 30ms;
  thread.reset();
  control = std::make_shared<CaptureControl>(0, 85);
  channel = make_capture_channel(io.get_executor());
  thread = start(timing);
  std::atomic<bool> painting{true};
  std::thread painter([&] {
    for (std::uint32_t n = 0; painting; ++n) {
      screen->fill(0, {0, 0, kTile, kTile}, n);
      std::this_thread::sleep_for(2ms);
    }
  });
  auto busy = collect_until([](const auto& all) { return only<host::Frame>(all).size() >= 4; }, 3s);
  painting = false;
  painter.join();
  EXPECT_GE(only<host::Frame>(busy).size(), 4u);
}

TEST_F(CaptureThreadTest, ChangesOfRoundsThatWereNotSentAreSentLater) {
  // Room for three messages: the first picture and two cursor positions fill it, so no change
  // fits (not even one grabbed between the two fills below) until the test takes them.
  channel = make_capture_channel(io.get_executor(), 3);
  MonitorInfo grid{0, "G", 0, 0, 4 * kTile, 3 * kTile, true};
  screen->set_monitors({grid});
  paint_pattern(*screen, 0, grid.w, grid.h, 1);
  screen->set_cursor(capture::CursorState{1, 1, true});
  auto thread = start(fast);
  ASSERT_TRUE(eventually([&] { return channel.receiver.size() == 2; }));
  screen->set_cursor(capture::CursorState{2, 2, true});
  ASSERT_TRUE(eventually([&] { return channel.receiver.size() == 3; }));

  screen->fill(0, {0, 0, kTile, kTile}, 0x00111111);
  screen->fill(0, {2 * kTileI, kTileI, kTile, kTile}, 0x00222222);
  std::this_thread::sleep_for(100ms);  // congested rounds
  // A later change elsewhere is grabbed on its own rows; the earlier ones must not be forgotten.
  screen->fill(0, {kTileI, 2 * kTileI, kTile, kTile}, 0x00333333);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(channel.receiver.size(), 3u);
  // Only the three known messages are taken: the thread may send the changes the moment
  // there is room, and those must be kept.
  std::vector<protocol::HostMsg> known;
  for (int i = 0; i < 3; ++i) {
    auto taken = channel.receiver.try_receive();
    ASSERT_TRUE(taken.msg);
    known.push_back(std::move(*taken.msg));
  }
  EXPECT_EQ(only<host::Frame>(known).size(), 1u);
  EXPECT_EQ(only<host::Cursor>(known).size(), 2u);

  std::vector<DirtyRect> sent;
  collect_until([&](const auto& all) {
    sent.clear();
    for (const auto& frame : only<host::Frame>(all)) sent.push_back(rect_of(frame));
    return sent.size() >= 3;
  });
  const std::vector<DirtyRect> expected = {
      {0, 0, kTile, kTile}, {2 * kTileI, kTileI, kTile, kTile}, {kTileI, 2 * kTileI, kTile, kTile}};
  EXPECT_EQ(sent, expected);
}

TEST_F(CaptureThreadTest, AnUnchangingScreenCostsNoWakeUp) {
  paint_pattern(*screen, 0, monitor.w, monitor.h, 1);
  screen->set_cursor(capture::CursorState{110, 60, true});
  auto thread = start(fast);
  collect_until([](const auto& all) { return !only<host::Frame>(all).empty() && !only<host::Cursor>(all).empty(); });
  std::this_thread::sleep_for(50ms);
  const std::uint32_t grabs = screen->grabs(), waits = screen->waits();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(screen->grabs(), grabs);
  EXPECT_LE(screen->waits(), waits + 1);

  // A key-frame request and a stop still reach the sleeping thread at once.
  control->keyframe = true;
  auto frames = only<host::Frame>(collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); }, 1s));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].keyframe);
  control->stop = true;
  EXPECT_TRUE(eventually([&] { return thread->finished(); }, 1s));
}

TEST_F(CaptureThreadTest, WithoutPointerMotionEventsTheCursorIsPolledAtThePace) {
  screen->set_pointer_motion_events(false);
  screen->set_cursor(capture::CursorState{110, 60, true});
  CaptureTiming timing = fast;
  timing.pace = 20ms;
  auto thread = start(timing);
  collect_until([](const auto& all) { return !only<host::Cursor>(all).empty(); });
  const std::uint32_t waits = screen->waits();
  const auto from = std::chrono::steady_clock::now();
  screen->set_cursor(capture::CursorState{130, 70, true});
  auto cursors = only<host::Cursor>(collect_until([](const auto& all) { return !only<host::Cursor>(all).empty(); }));
  ASSERT_EQ(cursors.size(), 1u);
  EXPECT_EQ(cursors[0], (host::Cursor{30, 20, true}));
  std::this_thread::sleep_for(200ms);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from);
  EXPECT_LE(screen->waits() - waits, elapsed.count() / 20 + 2) << "no faster than the pace";
}

TEST_F(CaptureThreadTest, CursorIsSentRelativeToTheMonitorAndOnlyWhenItChanges) {
  struct Case {
    capture::CursorState desktop;
    host::Cursor sent;
  };
  const Case cases[] = {
      {{110, 60, true}, {10, 10, true}},
      {{40, 20, true}, {-60, -30, false}},                       // left of and above the monitor
      {{100 + 4 * kTileI, 60, true}, {4 * kTileI, 10, false}},   // just past the right edge
      {{120, 70, false}, {20, 20, false}},                       // hidden inside the monitor
  };
  screen->set_cursor(cases[0].desktop);
  auto thread = start(fast);
  for (const Case& c : cases) {
    screen->set_cursor(c.desktop);
    auto msgs = collect_until([&](const auto& all) {
      auto cursors = only<host::Cursor>(all);
      return !cursors.empty() && cursors.back() == c.sent;
    });
    ASSERT_FALSE(only<host::Cursor>(msgs).empty());
    EXPECT_EQ(only<host::Cursor>(msgs).back(), c.sent);
    // Parked there, it is not sent again.
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(only<host::Cursor>(drain(channel.receiver)).empty());
  }
}

TEST_F(CaptureThreadTest, MissingMonitorWarnsAndNotifiesOnTheThirdAndTwentiethFailure) {
  LogCapture log(log::kSession);
  control->monitor = 7;
  CaptureTiming timing = fast;
  timing.open_retry = std::chrono::milliseconds(5);
  auto thread = start(timing);
  ASSERT_TRUE(eventually([&] { return screen->open_attempts() >= 21; }));
  control->monitor = 0;  // the id becomes valid: the next open succeeds and resets the count
  auto msgs = collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); });
  thread->stop_and_join();

  const std::string notice =
      "Não foi possível capturar a tela do host (monitor 7 não encontrado). Isso costuma acontecer na tela de "
      "bloqueio ou num pedido do Windows (UAC); tente de novo.";
  auto ends = only<host::End>(msgs);
  ASSERT_GE(ends.size(), 2u);
  EXPECT_LE(ends.size(), 3u);  // a 40th failure only if this machine is very slow
  for (const auto& end : ends) EXPECT_EQ(end.reason, notice);
  EXPECT_TRUE(only<host::Frame>(msgs).front().keyframe);

  auto warnings = log.matching(spdlog::level::warn, "captura (tentativa ");
  ASSERT_GE(warnings.size(), 21u);
  for (std::size_t i = 0; i < 21; ++i) {
    EXPECT_EQ(warnings[i], "captura (tentativa " + std::to_string(i + 1) + "): monitor 7 não encontrado");
  }
}

TEST_F(CaptureThreadTest, ASuccessfulOpenRestartsTheFailureCount) {
  LogCapture log(log::kSession);
  screen->fail_next_opens(2, capture::CaptureError::other("tela bloqueada"));
  paint_pattern(*screen, 0, monitor.w, monitor.h, 1);
  auto thread = start(fast);
  collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); });
  // Lose the capturer, then fail two opens again: the count starts over, so no notice yet.
  screen->fail_next_opens(2, capture::CaptureError::other("tela bloqueada"));
  screen->fail_next_grab(capture::CaptureError::lost());
  auto msgs = collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); });
  thread->stop_and_join();
  EXPECT_TRUE(only<host::End>(msgs).empty());
  auto warnings = log.matching(spdlog::level::warn, "captura (tentativa ");
  const std::vector<std::string> expected = {"captura (tentativa 1): tela bloqueada", "captura (tentativa 2): tela bloqueada",
                                             "captura (tentativa 1): tela bloqueada", "captura (tentativa 2): tela bloqueada"};
  EXPECT_EQ(warnings, expected);
}

TEST_F(CaptureThreadTest, LostCapturerIsReopenedAtOnceWithoutPauseOrCount) {
  LogCapture log(log::kSession);
  paint_pattern(*screen, 0, monitor.w, monitor.h, 1);
  CaptureTiming timing = fast;
  timing.open_retry = std::chrono::seconds(3);  // a pause here would outlast the wait below
  auto thread = start(timing);
  collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); });
  ASSERT_EQ(screen->open_attempts(), 1u);

  screen->fail_next_grab(capture::CaptureError::lost());
  auto msgs = collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); }, 1500ms);
  auto frames = only<host::Frame>(msgs);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0].keyframe) << "a new capturer starts from a full picture";
  EXPECT_EQ(screen->open_attempts(), 2u);
  thread->stop_and_join();
  EXPECT_TRUE(only<host::End>(msgs).empty());
  EXPECT_TRUE(log.matching(spdlog::level::warn, "captura").empty());
}

TEST_F(CaptureThreadTest, OtherGrabErrorsAreLoggedAndRetried) {
  LogCapture log(log::kSession);
  paint_pattern(*screen, 0, monitor.w, monitor.h, 1);
  screen->fail_next_grab(capture::CaptureError::other("XShmGetImage falhou"));
  auto thread = start(fast);
  auto frames = only<host::Frame>(collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); }));
  thread->stop_and_join();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(screen->open_attempts(), 1u) << "the capturer is kept";
  EXPECT_EQ(log.matching(spdlog::level::warn, "captura"), std::vector<std::string>{"captura: XShmGetImage falhou"});
}

TEST_F(CaptureThreadTest, StopEndsTheThreadInEveryState) {
  struct Case {
    const char* state;
    std::uint32_t monitor;
  };
  for (const Case c : {Case{"capturing", 0}, Case{"waiting to retry an open", 9}}) {
    SCOPED_TRACE(c.state);
    control = std::make_shared<CaptureControl>(c.monitor, 85);
    channel = make_capture_channel(io.get_executor());
    auto thread = start(CaptureTiming{});  // the real pauses: 400 ms at most
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(thread->finished());
    control->stop = true;
    EXPECT_TRUE(eventually([&] { return thread->finished(); }, 2s));
    thread->stop_and_join();
    // Nothing is sent on exit, and the receiver sees the sender gone.
    drain(channel.receiver);
    EXPECT_TRUE(channel.receiver.try_receive().senders_gone);
  }
}

// The names of this process's threads, from /proc.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

TEST_F(CaptureThreadTest, RunsOnAThreadNamedForCapture) {
  auto thread = start(fast);
  EXPECT_TRUE(eventually([] {
    auto names = thread_names();
    return std::find(names.begin(), names.end(), "zr-capture") != names.end();
  }));
  thread->stop_and_join();
  auto names = thread_names();
  EXPECT_EQ(std::find(names.begin(), names.end(), "zr-capture"), names.end());
}

TEST_F(CaptureThreadTest, ClosedChannelEndsTheThread) {
  paint_pattern(*screen, 0, monitor.w, monitor.h, 1);
  auto thread = start(fast);
  collect_until([](const auto& all) { return !only<host::Frame>(all).empty(); });
  { CaptureReceiver gone = std::move(channel.receiver); }
  screen->fill(0, {0, 0, kTile, kTile}, 0x00123456);  // the next send finds the channel closed
  EXPECT_TRUE(eventually([&] { return thread->finished(); }));
  EXPECT_FALSE(control->stop) << "the thread ended by itself";
}

}  // namespace
}  // namespace zr::session
