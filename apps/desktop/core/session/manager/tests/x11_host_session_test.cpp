// Host sessions on a private Xvfb with the real X11 capture, injector and clipboard, against a
// viewer through the loopback relay: pictures that decode to what is on the screen, the
// viewer's capture requests, input reaching a window, clipboard text both ways, and what every
// ending leaves behind.
#include <numeric>
#include <thread>

#include <gtest/gtest.h>

#include "x11_host_rig.hpp"
#include "zr/capture/x11_backend.hpp"
#include "zr/capture/x11_clipboard.hpp"

namespace zr::session::test {
namespace {

namespace host = protocol::host;
namespace viewer = protocol::viewer;
using Clock = std::chrono::steady_clock;
using State = ViewerClient::State;

constexpr std::uint32_t kBase = 0x204060;

// Frames received from message `from` on.
std::vector<host::Frame> frames_since(const State& s, std::size_t from) {
  std::vector<host::Frame> out;
  for (std::size_t i = from; i < s.messages.size(); ++i) {
    if (auto* f = std::get_if<host::Frame>(&s.messages[i])) out.push_back(*f);
  }
  return out;
}

std::vector<std::string> clipboard_texts(const State& s) {
  std::vector<std::string> out;
  for (const auto& m : s.messages) {
    if (auto* c = std::get_if<host::Clipboard>(&m)) out.push_back(c->text);
  }
  return out;
}

// Texts shortened for failure messages: the size and the first characters.
std::vector<std::string> summaries(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts) out.push_back(std::to_string(t.size()) + " bytes: " + t.substr(0, 24));
  return out;
}

bool has_full_keyframe(const State& s, std::size_t from) {
  for (const auto& f : frames_since(s, from)) {
    if (f.keyframe && f.x == 0 && f.y == 0 && f.w == X11Desktop::kWidth && f.h == X11Desktop::kHeight) return true;
  }
  return false;
}

// The last full key frame from message `from` on.
std::optional<host::Frame> last_keyframe(ViewerClient& v, std::size_t from) {
  return v.look([&](const State& s) {
    std::optional<host::Frame> found;
    for (const auto& f : frames_since(s, from)) {
      if (f.keyframe) found = f;
    }
    return found;
  });
}

std::size_t message_count(ViewerClient& v) {
  return v.look([](const State& s) { return s.messages.size(); });
}

// Waits until the viewer's canvas shows `expected`; the failure says how it differs.
::testing::AssertionResult shows(ViewerClient& v, const ExpectedScreen& expected) {
  std::string why;
  const bool matched = v.wait([&](const State& s) {
    why = compare_screen(s.canvas, expected);
    return why.empty();
  });
  if (matched) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the viewer's picture differs: " << why;
}

bool until(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class X11HostSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ZR_START_X11_DESKTOP(desktop);
    desktop->fill(0, 0, X11Desktop::kWidth, X11Desktop::kHeight, kBase);
  }
  std::unique_ptr<X11Desktop> desktop;
};

TEST_F(X11HostSession, PicturesDecodeToWhatIsOnTheScreen) {
  ExpectedScreen expected(kBase);
  for (auto [x, y, w, h, rgb] : {std::tuple{20, 30, 100u, 60u, 0xE03020u}, std::tuple{180, 120, 90u, 80u, 0x30C050u}}) {
    desktop->fill(x, y, w, h, rgb);
    expected.fill(x, y, w, h, rgb);
  }
  X11HostRig rig(desktop->display_name());
  auto v = rig.start(all_granted());
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->wait([](const State& s) { return s.ready.has_value(); }));
  const auto monitors = capture::x11::list_monitors(desktop->display_name());
  ASSERT_EQ(monitors.size(), 1u);
  const host::Ready ready = v->look([](const State& s) { return *s.ready; });
  EXPECT_EQ(ready.monitors, monitors);
  EXPECT_EQ(ready.active, monitors[0].id);

  EXPECT_TRUE(shows(*v, expected));
  v->look([&](const State& s) {
    const auto frames = frames_since(s, 0);
    ASSERT_FALSE(frames.empty());
    // The first picture is the whole monitor.
    EXPECT_TRUE(frames[0].keyframe);
    EXPECT_EQ(frames[0].monitor, ready.active);
    EXPECT_EQ(frames[0].w, X11Desktop::kWidth);
    EXPECT_EQ(frames[0].h, X11Desktop::kHeight);
    EXPECT_FALSE(s.bad_picture);
  });

  // A later change comes as an update of the changed part only.
  const std::size_t before = message_count(*v);
  desktop->fill(60, 150, 50, 40, 0x2040F0);
  expected.fill(60, 150, 50, 40, 0x2040F0);
  EXPECT_TRUE(shows(*v, expected));
  v->look([&](const State& s) {
    const auto frames = frames_since(s, before);
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames) {
      EXPECT_FALSE(f.keyframe);
      EXPECT_LT(std::uint64_t{f.w} * f.h, std::uint64_t{X11Desktop::kWidth} * X11Desktop::kHeight);
    }
    EXPECT_FALSE(s.bad_picture);
  });
  EXPECT_TRUE(v->send(viewer::End{}));
  EXPECT_TRUE(rig.wait_ended());
}

TEST_F(X11HostSession, TheViewersCaptureRequests) {
  ExpectedScreen expected(kBase);
  desktop->fill(40, 40, 120, 90, 0xF0D020);
  expected.fill(40, 40, 120, 90, 0xF0D020);
  X11HostRig rig(desktop->display_name());
  auto v = rig.start(all_granted());
  ASSERT_TRUE(v);
  ASSERT_TRUE(shows(*v, expected));
  const std::uint32_t active = v->look([](const State& s) { return s.ready->active; });

  // A monitor that does not exist: capture goes on with the same monitor, and no key frame.
  std::size_t mark = message_count(*v);
  ASSERT_TRUE(v->send(viewer::SwitchMonitor{active + 99}));
  desktop->fill(200, 150, 40, 40, 0x10F0F0);
  expected.fill(200, 150, 40, 40, 0x10F0F0);
  EXPECT_TRUE(shows(*v, expected));
  v->look([&](const State& s) {
    for (const auto& f : frames_since(s, mark)) {
      EXPECT_EQ(f.monitor, active);
      EXPECT_FALSE(f.keyframe);
    }
  });

  // Keyframe on a screen that does not change: the whole picture again.
  mark = message_count(*v);
  ASSERT_TRUE(v->send(viewer::Keyframe{}));
  ASSERT_TRUE(v->wait([&](const State& s) { return has_full_keyframe(s, mark); }));
  const auto at_default = last_keyframe(*v, mark);
  ASSERT_TRUE(at_default);
  EXPECT_TRUE(shows(*v, expected));

  // A lower quality shows in the quantisation tables and the size of the same picture; a value
  // below the range counts as its floor.
  struct Step {
    std::uint8_t asked;
  };
  std::vector<host::Frame> lowered;
  for (const Step step : {Step{3}, Step{20}}) {
    SCOPED_TRACE(int(step.asked));
    mark = message_count(*v);
    ASSERT_TRUE(v->send(viewer::Quality{step.asked}));
    ASSERT_TRUE(v->send(viewer::Keyframe{}));
    ASSERT_TRUE(v->wait([&](const State& s) { return has_full_keyframe(s, mark); }));
    lowered.push_back(*last_keyframe(*v, mark));
  }
  const auto default_table = first_quant_table(at_default->jpeg);
  const auto low_table = first_quant_table(lowered[0].jpeg);
  ASSERT_EQ(default_table.size(), 64u);
  ASSERT_EQ(low_table.size(), 64u);
  EXPECT_GT(std::accumulate(low_table.begin(), low_table.end(), 0u),
            std::accumulate(default_table.begin(), default_table.end(), 0u));
  EXPECT_LT(lowered[0].jpeg.size(), at_default->jpeg.size());
  EXPECT_EQ(first_quant_table(lowered[1].jpeg), low_table);
  // Still the picture, within the looser tolerance of a low quality.
  const auto decoded = decode_jpeg(lowered[0].jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_GT(psnr(decoded->rgb, expected.rgb), 25.0);

  EXPECT_TRUE(v->send(viewer::End{}));
  EXPECT_TRUE(rig.wait_ended());
}

TEST_F(X11HostSession, InputReachesAWindowOnTheDesktop) {
  InputWindow window(desktop->display_name());
  ASSERT_TRUE(window.ok());
  X11HostRig rig(desktop->display_name());
  auto v = rig.start(all_granted());
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->wait([](const State& s) { return s.frames > 0; }));

  struct Row {
    const char* name;
    std::vector<protocol::ViewerMsg> sent;
    std::vector<std::function<bool(const InputEvent&)>> arrives;
  };
  auto is = [](InputEvent::Kind kind, int x, int y, unsigned button = 0) {
    return [=](const InputEvent& e) {
      return e.kind == kind && e.x_root == x && e.y_root == y && (button == 0 || e.button == button);
    };
  };
  auto key = [](InputEvent::Kind kind, std::string sym) {
    return [=](const InputEvent& e) { return e.kind == kind && e.keysym == sym; };
  };
  const std::vector<Row> rows = {
      {"move", {viewer::MouseMove{100, 80}}, {is(InputEvent::motion, 100, 80)}},
      {"left click",
       {viewer::MouseButton{0, true, 40, 50}, viewer::MouseButton{0, false, 40, 50}},
       {is(InputEvent::button_press, 40, 50, 1), is(InputEvent::button_release, 40, 50, 1)}},
      {"right button", {viewer::MouseButton{2, true, 41, 51}}, {is(InputEvent::button_press, 41, 51, 3)}},
      {"wheel away from the user", {viewer::Wheel{0, 120, 12, 13}}, {is(InputEvent::button_press, 12, 13, 4)}},
      {"key", {viewer::Key{"KeyA", true}, viewer::Key{"KeyA", false}},
       {key(InputEvent::key_press, "a"), key(InputEvent::key_release, "a")}},
      {"extended key", {viewer::Key{"ArrowLeft", true}, viewer::Key{"ArrowLeft", false}},
       {key(InputEvent::key_press, "Left"), key(InputEvent::key_release, "Left")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& m : row.sent) ASSERT_TRUE(v->send(m));
    for (const auto& match : row.arrives) EXPECT_TRUE(window.wait_for(match));
  }
  EXPECT_TRUE(v->send(viewer::MouseButton{2, false, 41, 51}));
  EXPECT_TRUE(v->send(viewer::End{}));
  EXPECT_TRUE(rig.wait_ended());
}

TEST_F(X11HostSession, ClipboardBothWaysWithoutEchoAndPasteableAfterTheEnd) {
  // Another program on the same display.
  auto other = capture::x11::open_clipboard(desktop->display_name());
  ASSERT_TRUE(other);
  auto other_reads = [&](const std::string& text) {
    return until([&] {
      auto got = (*other)->read_text();
      return got && *got == text;
    });
  };
  X11HostRig rig(desktop->display_name());
  auto v = rig.start(all_granted());
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->wait([](const State& s) { return s.ready.has_value(); }));

  auto long_text = [](std::size_t size, char first) {
    std::string out(size, ' ');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(first + (i * 7 + i / 4093) % 26);
    return out;
  };
  // Large texts go through the INCR steps of the selection in both directions.
  const std::vector<std::string> from_host = {"do host: ação", long_text(400'000, 'a')};
  const std::vector<std::string> from_viewer = {long_text(600'000, 'A'), "do viewer: coração"};
  for (std::size_t i = 0; i < from_host.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE((*other)->write_text(from_host[i]));
    EXPECT_TRUE(v->wait([&](const State& s) {
      const auto texts = clipboard_texts(s);
      return !texts.empty() && texts.back() == from_host[i];
    }));
    ASSERT_TRUE(v->send(viewer::Clipboard{from_viewer[i]}));
    EXPECT_TRUE(other_reads(from_viewer[i]));
  }
  // The host polls its clipboard every 20 ms: give it many polls to send the viewer's own text
  // back if it would.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(v->send(viewer::End{}));
  EXPECT_TRUE(rig.wait_ended());
  ASSERT_TRUE(v->wait([](const State& s) { return s.closed; }));
  // Each host text once, and no viewer text back.
  EXPECT_EQ(summaries(v->look(clipboard_texts)), summaries(from_host));

  // The core instance keeps serving the text after the session.
  EXPECT_TRUE(other_reads(from_viewer.back()));
  auto third = capture::x11::open_clipboard(desktop->display_name());
  ASSERT_TRUE(third);
  auto pasted = (*third)->read_text();
  ASSERT_TRUE(pasted);
  EXPECT_EQ(*pasted, from_viewer.back());
}

TEST_F(X11HostSession, EveryEndingReleasesKeysAndStopsCapture) {
  struct Row {
    const char* name;
    enum { viewer_end, finish, viewer_vanishes, server_gone } how;
  };
  const std::vector<Row> rows = {{"viewer End", Row::viewer_end},
                                 {"finish_session", Row::finish},
                                 {"the viewer's connection drops", Row::viewer_vanishes},
                                 {"the X server goes away", Row::server_gone}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.how == Row::server_gone || !desktop) {
      // A fresh server for this row.
      desktop.reset();
      ZR_START_X11_DESKTOP(desktop);
    }
    auto window = std::make_unique<InputWindow>(desktop->display_name());
    ASSERT_TRUE(window->ok());
    X11HostRig rig(desktop->display_name());
    auto v = rig.start(all_granted());
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->wait([](const State& s) { return s.frames > 0; }));
    EXPECT_EQ(capture_threads(), 1);
    // Held down when the session ends.
    for (const char* code : {"ShiftLeft", "ControlRight", "KeyQ"}) ASSERT_TRUE(v->send(viewer::Key{code, true}));
    for (const char* sym : {"Shift_L", "Control_R", "q"}) {
      EXPECT_TRUE(window->wait_for([&](const InputEvent& e) { return e.kind == InputEvent::key_press && e.keysym == sym; }));
    }
    EXPECT_FALSE(window->no_key_down());

    switch (row.how) {
      case Row::viewer_end:
        ASSERT_TRUE(v->send(viewer::End{}));
        break;
      case Row::finish:
        rig.finish_session();
        break;
      case Row::viewer_vanishes:
        v->disconnect();
        break;
      case Row::server_gone: {
        window.reset();
        desktop->kill();
        // The capture thread keeps trying and tells the viewer; the session goes on.
        EXPECT_TRUE(v->wait([](const State& s) {
          for (const auto& m : s.messages) {
            if (auto* end = std::get_if<host::End>(&m)) return end->reason.find("capturar a tela") != std::string::npos;
          }
          return false;
        }));
        ASSERT_TRUE(v->send(viewer::End{}));
        break;
      }
    }
    auto ended = rig.wait_ended();
    ASSERT_TRUE(ended);
    // finish_session reports at once; the session's own clean-up follows.
    EXPECT_TRUE(until([] { return capture_threads() == 0; }));
    EXPECT_TRUE(until([&] { return rig.no_active_session(); }));
    if (row.how == Row::viewer_end || row.how == Row::server_gone) {
      EXPECT_TRUE((*ended)["message"].is_null());
    }
    if (row.how == Row::viewer_vanishes) {
      EXPECT_FALSE((*ended)["message"].is_null());
    }
    if (window) {
      for (const char* sym : {"Shift_L", "Control_R", "q"}) {
        EXPECT_TRUE(window->wait_for([&](const InputEvent& e) { return e.kind == InputEvent::key_release && e.keysym == sym; }));
      }
      EXPECT_TRUE(until([&] { return window->no_key_down(); }));
    }
  }
}

}  // namespace
}  // namespace zr::session::test
