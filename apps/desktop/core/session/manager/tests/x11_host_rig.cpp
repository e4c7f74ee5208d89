#include "x11_host_rig.hpp"

#include <dirent.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <turbojpeg.h>

#include "zr/capture/x11_backend.hpp"
#include "zr/capture/x11_clipboard.hpp"
#include "zr/session/relay_channel.hpp"
#include "zr/session/relay_socket.hpp"

// Last: Xlib's macros must not reach the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace zr::session::test {

namespace asio = boost::asio;
namespace host = protocol::host;
using Clock = std::chrono::steady_clock;

int capture_threads() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return -1;
  while (auto* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "zr-capture") ++count;
  }
  ::closedir(dir);
  return count;
}

// A test connection whose server goes away must not end the process (Xlib's default is exit):
// the test then fails on what it waits for instead. Xlib keeps the display's user lock after
// the error; it is given back so that a later call from another thread cannot hang.
namespace {
void survive_server_loss(Display* display) {
  XSetIOErrorExitHandler(
      display, [](Display* lost, void*) { XUnlockDisplay(lost); }, nullptr);
}
}  // namespace

// ---- X11Desktop

std::unique_ptr<X11Desktop> X11Desktop::start(std::string* why) {
  auto server = capture::testing::XvfbServer::start(kWidth, kHeight, why);
  if (!server) return nullptr;
  XInitThreads();
  Display* display = XOpenDisplay(server->display_name().c_str());
  if (!display) {
    if (why) *why = "cannot connect to " + server->display_name();
    return nullptr;
  }
  survive_server_loss(display);
  return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(*server), display));
}

X11Desktop::X11Desktop(capture::testing::XvfbServer server, _XDisplay* display)
    : server_(std::move(server)), display_(display) {}

X11Desktop::~X11Desktop() { kill(); }

void X11Desktop::fill(int x, int y, unsigned w, unsigned h, std::uint32_t rgb) {
  std::lock_guard lock(mutex_);
  if (!display_) return;
  GC gc = XCreateGC(display_, DefaultRootWindow(display_), 0, nullptr);
  XSetForeground(display_, gc, rgb);
  XFillRectangle(display_, DefaultRootWindow(display_), gc, x, y, w, h);
  XFreeGC(display_, gc);
  XSync(display_, False);
}

void X11Desktop::noise(std::uint32_t seed) {
  std::lock_guard lock(mutex_);
  if (!display_) return;
  const std::size_t size = std::size_t{kWidth} * kHeight * 4;
  auto* data = static_cast<char*>(std::malloc(size));  // XDestroyImage frees it
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < size; i += 4) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    std::memcpy(data + i, &state, 4);
  }
  const int screen = DefaultScreen(display_);
  XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen), ZPixmap, 0,
                               data, kWidth, kHeight, 32, 0);
  GC gc = XCreateGC(display_, DefaultRootWindow(display_), 0, nullptr);
  XPutImage(display_, DefaultRootWindow(display_), gc, image, 0, 0, 0, 0, kWidth, kHeight);
  XFreeGC(display_, gc);
  XDestroyImage(image);
  XSync(display_, False);
}

void X11Desktop::kill() {
  std::lock_guard lock(mutex_);
  // Our plain connection has no loss handler: it must be closed before the server goes.
  if (display_) XCloseDisplay(display_);
  display_ = nullptr;
  server_.kill();
}

// ---- InputWindow

namespace {
constexpr long kInputMask = PointerMotionMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask;
}

InputWindow::InputWindow(const std::string& display_name) {
  XInitThreads();
  display_ = XOpenDisplay(display_name.c_str());
  if (!display_) return;
  survive_server_loss(display_);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = kInputMask | ExposureMask;
  window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, X11Desktop::kWidth, X11Desktop::kHeight, 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  XMapRaised(display_, window_);
  XEvent event;
  XWindowEvent(display_, window_, ExposureMask, &event);  // mapped and viewable
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
  XSync(display_, False);
}

InputWindow::~InputWindow() {
  if (display_) XCloseDisplay(display_);
}

void InputWindow::collect() {
  XEvent event;
  while (XCheckWindowEvent(display_, window_, kInputMask, &event)) {
    InputEvent out{InputEvent::motion};
    switch (event.type) {
      case MotionNotify:
        out.kind = InputEvent::motion;
        out.x_root = event.xmotion.x_root;
        out.y_root = event.xmotion.y_root;
        break;
      case ButtonPress:
      case ButtonRelease:
        out.kind = event.type == ButtonPress ? InputEvent::button_press : InputEvent::button_release;
        out.x_root = event.xbutton.x_root;
        out.y_root = event.xbutton.y_root;
        out.button = event.xbutton.button;
        break;
      case KeyPress:
      case KeyRelease: {
        out.kind = event.type == KeyPress ? InputEvent::key_press : InputEvent::key_release;
        const KeySym sym = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(event.xkey.keycode), 0, 0);
        const char* name = XKeysymToString(sym);
        out.keysym = name ? name : "";
        break;
      }
      default:
        continue;
    }
    events_.push_back(std::move(out));
  }
}

bool InputWindow::wait_for(const std::function<bool(const InputEvent&)>& match, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    collect();
    for (const auto& e : events_) {
      if (match(e)) return true;
    }
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool InputWindow::no_key_down() {
  char keys[32] = {};
  XQueryKeymap(display_, keys);
  for (char k : keys) {
    if (k != 0) return false;
  }
  return true;
}

// ---- pictures

std::optional<Picture> decode_jpeg(ByteView jpeg) {
  tjhandle handle = tjInitDecompress();
  if (!handle) return std::nullopt;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  std::optional<Picture> out;
  if (tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling,
                          &colorspace) == 0) {
    Picture picture{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                    std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3)};
    if (tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), picture.rgb.data(), width, 0,
                      height, TJPF_RGB, 0) == 0) {
      out = std::move(picture);
    }
  }
  tjDestroy(handle);
  return out;
}

std::vector<std::uint16_t> first_quant_table(ByteView jpeg) {
  std::size_t at = 2;  // after SOI
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const std::uint8_t marker = jpeg[at + 1];
    const std::size_t length = (std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3];
    if (marker == 0xDA || at + 2 + length > jpeg.size()) break;  // start of scan: no table came
    if (marker == 0xDB && length >= 3) {
      const bool wide = (jpeg[at + 4] >> 4) != 0;
      const std::size_t start = at + 5;
      std::vector<std::uint16_t> table;
      for (std::size_t i = 0; i < 64; ++i) {
        const std::size_t pos = start + (wide ? 2 * i : i);
        if (pos + (wide ? 1 : 0) >= at + 2 + length) return {};
        table.push_back(wide ? static_cast<std::uint16_t>(jpeg[pos] << 8 | jpeg[pos + 1]) : jpeg[pos]);
      }
      return table;
    }
    at += 2 + length;
  }
  return {};
}

double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

ExpectedScreen::ExpectedScreen(std::uint32_t colour)
    : rgb(std::size_t{X11Desktop::kWidth} * X11Desktop::kHeight * 3) {
  fill(0, 0, X11Desktop::kWidth, X11Desktop::kHeight, colour);
}

void ExpectedScreen::fill(int x, int y, unsigned w, unsigned h, std::uint32_t colour) {
  for (unsigned row = 0; row < h; ++row) {
    for (unsigned col = 0; col < w; ++col) {
      const std::size_t at = ((std::size_t(y) + row) * X11Desktop::kWidth + std::size_t(x) + col) * 3;
      rgb[at] = static_cast<std::uint8_t>(colour >> 16);
      rgb[at + 1] = static_cast<std::uint8_t>(colour >> 8);
      rgb[at + 2] = static_cast<std::uint8_t>(colour);
    }
  }
}

std::string compare_screen(const Picture& canvas, const ExpectedScreen& expected) {
  constexpr std::uint32_t w = X11Desktop::kWidth, h = X11Desktop::kHeight;
  // A chroma block of 4:2:0 covers 16 × 16 pixels, and upsampling reaches one further.
  constexpr int kMargin = 18;
  constexpr int kTolerance = 8;
  constexpr double kPsnrFloor = 30.0;
  if (canvas.width != w || canvas.height != h) return "no picture of the monitor yet";
  const double quality = psnr(canvas.rgb, expected.rgb);
  if (quality < kPsnrFloor) return "PSNR " + std::to_string(quality) + " dB";
  // Colour edges (a pixel unlike its right or lower neighbour), summed for window queries.
  std::vector<std::uint32_t> sums(std::size_t{w + 1} * (h + 1), 0);
  auto at = [&](std::uint32_t x, std::uint32_t y) { return expected.rgb.data() + (std::size_t{y} * w + x) * 3; };
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool edge = (x + 1 < w && !std::equal(at(x, y), at(x, y) + 3, at(x + 1, y))) ||
                        (y + 1 < h && !std::equal(at(x, y), at(x, y) + 3, at(x, y + 1)));
      sums[std::size_t{y + 1} * (w + 1) + x + 1] = edge + sums[std::size_t{y} * (w + 1) + x + 1] +
                                                   sums[std::size_t{y + 1} * (w + 1) + x] - sums[std::size_t{y} * (w + 1) + x];
    }
  }
  for (std::uint32_t y = kMargin; y + kMargin < h; ++y) {
    for (std::uint32_t x = kMargin; x + kMargin < w; ++x) {
      // Edges in [x - margin, x + margin] × [y - margin, y + margin]; sums[Y][X] covers [0, X) × [0, Y).
      auto s = [&](std::uint32_t xx, std::uint32_t yy) { return sums[std::size_t{yy} * (w + 1) + xx]; };
      const std::uint32_t x0 = x - kMargin, y0 = y - kMargin, x1 = x + kMargin + 1, y1 = y + kMargin + 1;
      if (s(x1, y1) - s(x0, y1) - s(x1, y0) + s(x0, y0) != 0) continue;  // near an edge
      const std::uint8_t* want = at(x, y);
      const std::uint8_t* got = canvas.rgb.data() + (std::size_t{y} * w + x) * 3;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int(want[c]) - int(got[c])) > kTolerance) {
          return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(c) + ": " +
                 std::to_string(got[c]) + " instead of " + std::to_string(want[c]);
        }
      }
    }
  }
  return {};
}

// ---- ViewerClient

struct ViewerClient::Shared {
  explicit Shared(asio::any_io_executor executor) : strand(asio::make_strand(std::move(executor))) {}
  asio::strand<asio::any_io_executor> strand;
  std::optional<RelayConnection> connection;
  std::optional<SessionChannel> channel;
  std::uint16_t local_port = 0;
  bool record_pictures = true;
  std::atomic<bool> paused{false};
  std::atomic<bool> reader_done{false};
  mutable std::mutex mutex;
  std::condition_variable changed;
  State state;
};

const ViewerClient::State& viewer_state(const ViewerClient::Shared& shared) { return shared.state; }
std::mutex& viewer_mutex(const ViewerClient::Shared& shared) { return shared.mutex; }

namespace {

asio::awaitable<std::string> connect_viewer(std::shared_ptr<ViewerClient::Shared> shared, std::string relay,
                                            std::string session_id, crypto::Identity identity, crypto::Key32 host_key) {
  auto connected = co_await connect_relay(relay, session_id, Role::viewer);
  if (!connected) co_return connected.error().describe();
  auto keys = co_await run_handshake(connected->reader, connected->writer, identity, session_id, Role::viewer,
                                     host_key);
  if (!keys) co_return keys.error().describe();
  boost::system::error_code ec;
  shared->local_port = socket_of(connected->reader).local_endpoint(ec).port();
  shared->channel.emplace(make_session_channel(shared->strand, *keys));
  shared->connection.emplace(std::move(connected).value());
  co_return std::string();
}

void record(ViewerClient::Shared& shared, protocol::HostMsg msg) {
  auto& state = shared.state;
  if (auto* ready = std::get_if<host::Ready>(&msg)) {
    state.ready = *ready;
    for (const auto& m : ready->monitors) {
      if (m.id == ready->active) state.canvas = Picture{m.w, m.h, std::vector<std::uint8_t>(std::size_t{m.w} * m.h * 3)};
    }
  }
  if (auto* frame = std::get_if<host::Frame>(&msg)) {
    ++state.frames;
    if (!shared.record_pictures) {
      frame->jpeg = Bytes{};
    } else {
      auto picture = decode_jpeg(frame->jpeg);
      Picture& canvas = state.canvas;
      if (!picture || picture->width != frame->w || picture->height != frame->h ||
          std::uint64_t{frame->x} + frame->w > canvas.width || std::uint64_t{frame->y} + frame->h > canvas.height) {
        state.bad_picture = true;
      } else {
        for (std::uint32_t row = 0; row < frame->h; ++row) {
          std::copy_n(picture->rgb.data() + std::size_t{row} * frame->w * 3, std::size_t{frame->w} * 3,
                      canvas.rgb.data() + ((std::size_t{frame->y} + row) * canvas.width + frame->x) * 3);
        }
      }
    }
  }
  state.messages.push_back(std::move(msg));
}

asio::awaitable<void> read_host(std::shared_ptr<ViewerClient::Shared> shared) {
  asio::steady_timer pause(shared->strand);
  for (;;) {
    if (shared->paused.load()) {
      pause.expires_after(std::chrono::milliseconds(5));
      co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
      continue;
    }
    auto msg = co_await recv_host_msg(shared->connection->reader, shared->channel->recv);
    {
      std::lock_guard lock(shared->mutex);
      if (!msg) {
        shared->state.closed = true;
        shared->state.close_error = msg.error().describe();
      } else {
        record(*shared, std::move(msg).value());
      }
    }
    shared->changed.notify_all();
    if (!msg) break;
  }
  shared->reader_done.store(true);
  shared->changed.notify_all();
}

asio::awaitable<bool> send_one(std::shared_ptr<ViewerClient::Shared> shared, protocol::ViewerMsg msg) {
  if (!shared->connection) co_return false;
  auto sent = co_await send_viewer_msg(shared->connection->writer, *shared->channel->send, std::move(msg));
  co_return static_cast<bool>(sent);
}

}  // namespace

std::unique_ptr<ViewerClient> ViewerClient::connect(asio::any_io_executor executor, const std::string& relay,
                                                    const std::string& session_id, const crypto::Identity& identity,
                                                    const crypto::Key32& host_key, bool record_pictures,
                                                    std::string* why) {
  auto shared = std::make_shared<Shared>(std::move(executor));
  shared->record_pictures = record_pictures;
  auto connected = asio::co_spawn(shared->strand, connect_viewer(shared, relay, session_id, identity, host_key),
                                  asio::use_future);
  if (connected.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    if (why) *why = "the viewer did not connect in time";
    return nullptr;
  }
  std::string error = connected.get();
  if (!error.empty()) {
    if (why) *why = error;
    return nullptr;
  }
  asio::co_spawn(shared->strand, read_host(shared), asio::detached);
  return std::make_unique<ViewerClient>(std::move(shared));
}

ViewerClient::~ViewerClient() {
  disconnect();
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, std::chrono::seconds(5), [&] { return shared_->reader_done.load(); });
}

bool ViewerClient::send(protocol::ViewerMsg msg) {
  auto sent = asio::co_spawn(shared_->strand, send_one(shared_, std::move(msg)), asio::use_future);
  if (sent.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
  return sent.get();
}

bool ViewerClient::wait(const std::function<bool(const State&)>& done, std::chrono::milliseconds bound) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, bound, [&] { return done(shared_->state); });
}

void ViewerClient::pause_reading(bool paused) { shared_->paused.store(paused); }

void ViewerClient::disconnect() {
  std::promise<void> done;
  asio::post(shared_->strand, [shared = shared_, &done] {
    if (shared->connection) {
      boost::system::error_code ignored;
      socket_of(shared->connection->reader).shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      socket_of(shared->connection->reader).close(ignored);
      socket_of(shared->connection->writer).close(ignored);
    }
    done.set_value();
  });
  done.get_future().wait_for(std::chrono::seconds(5));
}

std::uint16_t ViewerClient::local_port() const { return shared_->local_port; }

// ---- X11HostRig

protocol::Permissions all_granted() {
  protocol::Permissions p;
  p.view = p.control_input = p.clipboard_text = p.clipboard_files = p.audio = p.file_manager = p.restart =
      p.lock_local_input = p.privacy_mode = p.system_info = p.record = true;
  return p;
}

X11HostRig::X11HostRig(const std::string& display_name, testing::RelayOptions relay_options,
                       const std::function<void(SessionManagerOptions&)>& tune)
    : relay_(std::move(relay_options)) {
  using namespace std::chrono_literals;
  SessionManagerOptions options;
  // No test here waits for these limits: generous, so a loaded machine cannot trip them.
  options.host.relay.connect = 10s;
  options.host.relay.peer_hello = 10s;
  options.host.capture.pace = 5ms;
  options.host.capture.open_retry = 20ms;
  options.host.outbound.clipboard_poll = 20ms;
  options.verification.first_delay = 5ms;
  if (tune) tune(options);

  auto clipboard = capture::x11::open_clipboard(display_name);
  EXPECT_TRUE(clipboard) << (clipboard ? "" : clipboard.error().message);
  if (clipboard) clipboard_ = clipboard.value();

  HostPlatform platform;
  platform.capture = std::shared_ptr<capture::CaptureBackend>(capture::x11::make_backend(display_name));
  platform.open_injector = [display_name]() -> std::unique_ptr<capture::InputInjector> {
    auto opened = capture::x11::open_injector(display_name);
    if (!opened) return nullptr;
    return std::move(opened).value();
  };
  platform.clipboard = clipboard_;
  platform.local_mac = [] { return std::optional<std::string>("0a:1b:2c:3d:4e:5f"); };
  SessionManagerDeps deps{runtime_.get_executor(), events_, windows_, identity_, probe_.client, bridge_,
                          dir_.path(),             settings_, std::move(platform)};
  manager_ = SessionManager::create(std::move(deps), std::move(options));
}

X11HostRig::~X11HostRig() = default;

std::unique_ptr<ViewerClient> X11HostRig::start(const protocol::Permissions& permissions, bool record_pictures) {
  session_id_ = fresh_session_id();
  start_host_session(manager_, HostSessionStart{session_id_, viewer_identity_.device_id(), relay_.address(),
                                                viewer_identity_.public_key(), host_start::Accepted{permissions}});
  std::string why;
  auto viewer = ViewerClient::connect(runtime_.get_executor(), relay_.address(), session_id_, viewer_identity_,
                                      identity_.public_key(), record_pictures, &why);
  EXPECT_TRUE(viewer) << why;
  return viewer;
}

std::optional<nlohmann::json> X11HostRig::wait_ended(std::chrono::milliseconds bound) {
  return events_->wait_state("ended", bound);
}

void X11HostRig::finish_session() {
  auto finished = asio::co_spawn(runtime_, manager_->finish_session(session_id_), asio::use_future);
  finished.wait_for(std::chrono::seconds(5));
}

bool X11HostRig::no_active_session() {
  auto listed = asio::co_spawn(runtime_, manager_->list_sessions(), asio::use_future);
  if (listed.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
  return listed.get().empty();
}

}  // namespace zr::session::test
