#pragma once
// Host sessions on a real X display for tests: a private Xvfb with a connection for drawing, a
// window that records the input reaching it, a session manager whose host platform is the X11
// backend, injector and clipboard, and a viewer driven from the test thread through the
// loopback relay, which paints the pictures it receives onto a canvas.
//
// Xlib stays inside the .cpp: its macros (Status, None, Bool) clash with our names.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/thread_pool.hpp>

#include "manager_test_support.hpp"
#include "xvfb_server.hpp"
#include "zr/capture/clipboard.hpp"
#include "zr/protocol/host_msg.hpp"
#include "zr/protocol/viewer_msg.hpp"
#include "zr/session/manager/host_session.hpp"
#include "zr/session/testing/loopback_relay.hpp"

struct _XDisplay;

namespace zr::session::test {

// Threads of this process named like a capture thread.
int capture_threads();

// A private Xvfb and a plain connection for drawing on its root window.
class X11Desktop {
 public:
  static constexpr std::uint32_t kWidth = 320;
  static constexpr std::uint32_t kHeight = 240;

  // Nothing (with the reason in `why`) when Xvfb cannot run here.
  static std::unique_ptr<X11Desktop> start(std::string* why);
  ~X11Desktop();

  const std::string& display_name() const { return server_.display_name(); }
  // Fills a rectangle of the root window in 0xRRGGBB and waits until the server drew it.
  void fill(int x, int y, unsigned w, unsigned h, std::uint32_t rgb);
  // Covers the whole screen with pseudo-random pixels.
  void noise(std::uint32_t seed);
  // Ends the server, closing the drawing connection first.
  void kill();

 private:
  X11Desktop(capture::testing::XvfbServer server, _XDisplay* display);
  capture::testing::XvfbServer server_;
  _XDisplay* display_;
  std::mutex mutex_;
};

// The test's skip (or, in CI, failure) when Xvfb cannot run.
#define ZR_START_X11_DESKTOP(desktop)                                              \
  do {                                                                             \
    std::string why_;                                                              \
    desktop = X11Desktop::start(&why_);                                            \
    if (!desktop) {                                                                \
      if (capture::testing::running_in_ci()) FAIL() << "X11 tests need Xvfb: " << why_; \
      GTEST_SKIP() << "no Xvfb here: " << why_;                                   \
    }                                                                              \
  } while (false)

// What reached the recording window.
struct InputEvent {
  enum Kind { motion, button_press, button_release, key_press, key_release } kind;
  int x_root = 0;
  int y_root = 0;
  unsigned button = 0;
  std::string keysym;  // the key's unshifted keysym name ("a", "Shift_L")
};

// An override-redirect window over the whole screen, with the input focus, on its own
// connection; used from the test thread only.
class InputWindow {
 public:
  explicit InputWindow(const std::string& display_name);
  ~InputWindow();
  bool ok() const { return display_ != nullptr; }
  // Waits (bounded) until an event that `match` accepts arrived; every event stays recorded.
  bool wait_for(const std::function<bool(const InputEvent&)>& match,
                std::chrono::milliseconds bound = std::chrono::seconds(5));
  const std::vector<InputEvent>& events() const { return events_; }
  // True when the server has no key down.
  bool no_key_down();

 private:
  void collect();
  _XDisplay* display_ = nullptr;
  unsigned long window_ = 0;
  std::vector<InputEvent> events_;
};

// A decoded JPEG as packed RGB.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};
std::optional<Picture> decode_jpeg(ByteView jpeg);
// The 64 entries of the JPEG's first quantisation table (the luminance one), in file order.
std::vector<std::uint16_t> first_quant_table(ByteView jpeg);
// PSNR in dB of two RGB pictures of one size (infinity when equal).
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
// An RGB picture of the desktop's size in one colour, with rectangles painted like X11Desktop::fill.
struct ExpectedScreen {
  explicit ExpectedScreen(std::uint32_t rgb);
  void fill(int x, int y, unsigned w, unsigned h, std::uint32_t rgb);
  std::vector<std::uint8_t> rgb;
};
// Empty when `canvas` shows `expected` within JPEG's tolerance: a PSNR floor over the whole
// picture, and a few levels per channel wherever the colour is flat 18 pixels around; otherwise
// what differs.
std::string compare_screen(const Picture& canvas, const ExpectedScreen& expected);

// The viewer's side of a session: a reader task records every host message and paints the
// pictures onto a canvas of the captured monitor; the test waits on what was recorded.
class ViewerClient {
 public:
  struct State {
    // Frames keep their bytes, and are painted, only when the client records pictures.
    std::vector<protocol::HostMsg> messages;
    std::optional<protocol::host::Ready> ready;
    Picture canvas;  // the captured monitor as painted so far
    std::size_t frames = 0;
    bool closed = false;  // the host's side ended the stream (or the read failed)
    std::string close_error;
    bool bad_picture = false;  // a frame that did not decode or lay outside the monitor
  };
  struct Shared;

  // Connects through the relay and runs the handshake; null (with the reason) on failure.
  static std::unique_ptr<ViewerClient> connect(boost::asio::any_io_executor executor, const std::string& relay,
                                               const std::string& session_id, const crypto::Identity& identity,
                                               const crypto::Key32& host_key, bool record_pictures,
                                               std::string* why);
  ~ViewerClient();  // closes the connection

  // Seals and writes one message; false when it failed or did not finish in time.
  bool send(protocol::ViewerMsg msg);
  // Waits (bounded) until `done` holds over the state; the last look decides.
  bool wait(const std::function<bool(const State&)>& done, std::chrono::milliseconds bound = std::chrono::seconds(10));
  // A copy of part of the state under its lock.
  template <typename F>
  auto look(F&& f) const;
  // Stops or resumes reading: while paused nothing is read from the socket.
  void pause_reading(bool paused);
  // Closes the socket without a word.
  void disconnect();
  std::uint16_t local_port() const;

  explicit ViewerClient(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

 private:
  std::shared_ptr<Shared> shared_;
};

// A session manager on the X11 platform of one display, its runtime and a loopback relay.
class X11HostRig {
 public:
  // `tune` adjusts the (already shortened) options before the manager is made.
  X11HostRig(const std::string& display_name, testing::RelayOptions relay_options = {},
             const std::function<void(SessionManagerOptions&)>& tune = {});
  ~X11HostRig();

  // Starts a host session accepted with `permissions` and connects a viewer; null on failure
  // (a test failure is recorded).
  std::unique_ptr<ViewerClient> start(const protocol::Permissions& permissions, bool record_pictures = true);
  // The "ended" session-state of the last session, waited for (bounded).
  std::optional<nlohmann::json> wait_ended(std::chrono::milliseconds bound = std::chrono::seconds(15));
  void finish_session();
  bool no_active_session();

  const std::string& session_id() const { return session_id_; }
  capture::Clipboard& clipboard() { return *clipboard_; }
  testing::LoopbackRelay& relay() { return relay_; }
  RecordedEvents& events() { return *events_; }

 private:
  boost::asio::thread_pool runtime_{3};
  testing::LoopbackRelay relay_;
  TempDir dir_;
  crypto::Identity identity_ = fresh_identity();
  crypto::Identity viewer_identity_ = fresh_identity();
  std::shared_ptr<RecordedEvents> events_ = std::make_shared<RecordedEvents>();
  std::shared_ptr<RecordedWindows> windows_ = std::make_shared<RecordedWindows>();
  SignalProbe probe_{runtime_.get_executor()};
  std::shared_ptr<bridge::BridgeState> bridge_ = std::make_shared<bridge::BridgeState>("b0", 4321);
  std::shared_ptr<SharedSettings> settings_ = std::make_shared<SharedSettings>();
  std::shared_ptr<capture::Clipboard> clipboard_;
  std::shared_ptr<SessionManager> manager_;
  std::string session_id_;
};

// Every permission granted.
protocol::Permissions all_granted();

// ---- template implementation

const ViewerClient::State& viewer_state(const ViewerClient::Shared& shared);
std::mutex& viewer_mutex(const ViewerClient::Shared& shared);

template <typename F>
auto ViewerClient::look(F&& f) const {
  std::lock_guard lock(viewer_mutex(*shared_));
  return f(viewer_state(*shared_));
}

}  // namespace zr::session::test
