// The X11 capturer: one XShm segment holds the monitor's picture (it is the frame buffer); the
// damage notices say which rows changed, and a grab reads just those rows into their place.
#include "zr/capture/x11_backend.hpp"  // before Xlib, which defines Status

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include "x11/screen_events.hpp"
#include "x11/shm_image.hpp"
#include "x11/wake_fd.hpp"
#include "x11/x11_monitors.hpp"
#include "x11/xlib_support.hpp"

namespace zr::capture::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// Damaged bands this close together are read as one: a few unchanged rows cost the server less
// than another request and its reply.
constexpr std::uint32_t kJoinGap = 32;

class X11Capturer : public Capturer {
 public:
  X11Capturer(std::unique_ptr<Connection> connection, MonitorInfo monitor)
      : connection_(std::move(connection)),
        monitor_(std::move(monitor)),
        image_(connection_->display()),
        events_(*connection_, monitor_) {}

  std::optional<std::string> start(const ExtensionBases& bases) {
    Display* display = connection_->display();
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF) {
      return "formato de pixel não suportado (profundidade " + std::to_string(depth) + ")";
    }
    if (!wake_.ok()) return std::string("eventfd: ") + std::strerror(errno);
    if (auto error = image_.create(visual, depth, monitor_.w, monitor_.h)) return error;
    // Rows padded beyond width × 4 bytes are copied into a packed buffer after each read.
    if (image_.row_bytes() != std::size_t{monitor_.w} * 4) packed_.assign(std::size_t{monitor_.w} * 4 * monitor_.h, 0);
    return events_.select(bases);
  }

  const MonitorInfo& monitor() const override { return monitor_; }
  bool has_frame() const override { return has_frame_; }
  const RowBands& changed_area() const override { return changed_; }
  void refresh_whole() override { whole_ = true; }
  bool reports_pointer_motion() const override { return events_.pointer_events(); }
  void wake() override { wake_.ring(); }

  CapturedFrame frame() const override {
    if (!packed_.empty()) return {packed_, monitor_.w, monitor_.h};
    const auto* data = reinterpret_cast<const std::uint8_t*>(image_.image()->data);
    return {ByteView(data, std::size_t{monitor_.w} * monitor_.h * 4), monitor_.w, monitor_.h};
  }

  Result<std::optional<CapturedFrame>, CaptureError> grab(std::uint32_t timeout_ms) override {
    changed_.clear();
    if (auto lost = take_events()) return fail(*lost);
    if (!has_frame_ || whole_) return copy(RowBands::all(monitor_.h));
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (events_.damaged().empty()) {
      if (Clock::now() >= deadline) return std::optional<CapturedFrame>{};
      auto waited = wait(deadline);
      if (!waited) return fail(waited.error());
    }
    return copy(events_.damaged());
  }

  Result<ScreenChanges, CaptureError> wait(std::optional<Clock::time_point> until) override {
    Display* display = connection_->display();
    if (auto lost = take_events()) return fail(*lost);
    // One read of the connection per wake-up: a quiet deadline costs no call but the poll.
    for (;;) {
      if (events_.has_news()) return events_.take_news();
      timespec left{};
      if (until) {
        const auto remaining = *until - Clock::now();
        if (remaining <= Clock::duration::zero()) return ScreenChanges{};
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count();
        left.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        left.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      }
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_.fd(), POLLIN, 0}};
      const int ready = ppoll(fds, 2, until ? &left : nullptr, nullptr);
      if (ready < 0 && errno != EINTR) return fail(CaptureError::other(std::string("poll: ") + std::strerror(errno)));
      if (ready == 0) return ScreenChanges{};  // the deadline came
      const bool woken = (fds[1].revents & POLLIN) != 0;
      if (woken) wake_.drain();
      // A hung-up socket shows as readable; reading it marks the connection lost.
      if (auto lost = take_events()) return fail(*lost);
      if (woken) return events_.take_news();
    }
  }

  std::optional<CursorState> cursor_state() override {
    if (take_events()) return std::nullopt;
    Display* display = connection_->display();
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &win_x, &win_y,
                       &mask) ||
        connection_->lost()) {
      return std::nullopt;  // on another screen, or the server went away
    }
    if (events_.take_cursor_image_change()) {
      // X has no "cursor shown" flag: a cursor whose image is fully transparent is hidden.
      if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        cursor_blank_ = true;
        const std::size_t pixels = std::size_t{image->width} * image->height;
        for (std::size_t i = 0; i < pixels && cursor_blank_; ++i) {
          if ((image->pixels[i] >> 24) & 0xFF) cursor_blank_ = false;
        }
        XFree(image);
      }
    }
    return CursorState{root_x, root_y, !cursor_blank_};
  }

 private:
  // Takes the queued events; Lost when the server went away or the layout changed.
  std::optional<CaptureError> take_events() {
    if (!connection_->lost()) events_.pump();
    if (connection_->lost() || events_.layout_changed()) return CaptureError::lost();
    return std::nullopt;
  }

  // Reads the rows of `changed` (whole rows: the segment's rows are contiguous) into place.
  Result<std::optional<CapturedFrame>, CaptureError> copy(RowBands changed) {
    Display* display = connection_->display();
    const RowBands bands = changed.joined(kJoinGap);
    // Repair first, then read: damage after this point is reported again and is not lost.
    events_.damaged().clear();
    events_.take_news();
    events_.repair();
    ErrorTrap trap(display);
    for (const RowBand& band : bands.bands()) {
      const bool ok = image_.read_rows(DefaultRootWindow(display), monitor_.x, monitor_.y, band);
      if (connection_->lost()) return fail(CaptureError::lost());
      if (auto error = trap.check("XShmGetImage")) return fail(CaptureError::other(*error));
      if (!ok) return fail(CaptureError::other("XShmGetImage falhou"));
    }
    if (!packed_.empty()) {
      const std::size_t row = std::size_t{monitor_.w} * 4;
      for (const RowBand& band : bands.bands()) {
        for (std::uint32_t r = band.y; r < band.y + band.h; ++r) {
          std::memcpy(packed_.data() + r * row, image_.image()->data + r * image_.row_bytes(), row);
        }
      }
    }
    changed_ = std::move(changed);
    has_frame_ = true;
    whole_ = false;
    return std::optional<CapturedFrame>{frame()};
  }

  std::unique_ptr<Connection> connection_;  // first member: closed after everything below
  MonitorInfo monitor_;
  ShmImage image_;
  ScreenEvents events_;
  WakeFd wake_;
  Bytes packed_;  // only when the server pads rows
  RowBands changed_;
  bool has_frame_ = false;
  bool whole_ = false;
  bool cursor_blank_ = false;
};

std::optional<std::string> missing_extension(Display* display, ExtensionBases& bases) {
  int error_base = 0, major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryExtension(display) || !XShmQueryVersion(display, &major, &minor, &pixmaps)) return "MIT-SHM";
  // Each extension answers requests only after its version has been negotiated.
  if (!XDamageQueryExtension(display, &bases.damage, &error_base)) return "DAMAGE";
  major = 1, minor = 1;
  if (!XDamageQueryVersion(display, &major, &minor)) return "DAMAGE";
  if (!XFixesQueryExtension(display, &bases.fixes, &error_base)) return "XFIXES";
  major = 2, minor = 0;
  if (!XFixesQueryVersion(display, &major, &minor)) return "XFIXES";
  if (!XRRQueryExtension(display, &bases.randr, &error_base)) return "RANDR";
  // XInput 2 is optional: without it the pointer is polled.
  int xi_opcode = 0, xi_event = 0, xi_error = 0;
  major = 2, minor = 2;
  if (XQueryExtension(display, "XInputExtension", &xi_opcode, &xi_event, &xi_error) &&
      XIQueryVersion(display, &major, &minor) == Success) {
    bases.xi_opcode = xi_opcode;
  }
  return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<Capturer>, CaptureError> open_capturer(const std::string& display_name,
                                                              std::uint32_t monitor_id) {
  auto connection = Connection::open(display_name);
  if (!connection) return fail(CaptureError::unsupported());
  Display* display = connection->display();

  ExtensionBases bases;
  if (auto name = missing_extension(display, bases)) {
    return fail(CaptureError::other("extensão X ausente: " + *name));
  }
  const std::vector<MonitorInfo> monitors = monitors_from_outputs(read_outputs(display));
  if (connection->lost()) return fail(CaptureError::lost());
  if (monitor_id >= monitors.size()) return fail(CaptureError::monitor_not_found(monitor_id));
  const MonitorInfo& monitor = monitors[monitor_id];
  if (monitor.w == 0 || monitor.h == 0) {
    return fail(CaptureError::other("monitor " + std::to_string(monitor_id) + " sem área"));
  }

  auto capturer = std::make_unique<X11Capturer>(std::move(connection), monitor);
  if (auto error = capturer->start(bases)) return fail(CaptureError::other(*error));
  return std::unique_ptr<Capturer>(std::move(capturer));
}

}  // namespace zr::capture::x11
