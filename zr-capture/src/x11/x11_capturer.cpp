// The X11 capturer: one XShm segment holds the monitor's picture (it is the frame buffer),
// XDamage on the root window says when the monitor changed, RandR notifies of layout changes.
#include "zr/capture/x11_backend.hpp"  // before Xlib, which defines Status

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include "x11/x11_monitors.hpp"
#include "x11/xlib_support.hpp"
#include "zr/capture/x11_backend.hpp"

namespace zr::capture::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// The shared-memory image: XImage header, SysV segment, server attachment.
class ShmImage {
 public:
  ShmImage(Display* display) : display_(display) { info_.shmid = -1; info_.shmaddr = nullptr; }
  ~ShmImage() {
    if (attached_) XShmDetach(display_, &info_);
    if (image_) XDestroyImage(image_);  // the shm variant frees only the header
    if (info_.shmaddr) shmdt(info_.shmaddr);
  }
  ShmImage(const ShmImage&) = delete;
  ShmImage& operator=(const ShmImage&) = delete;

  std::optional<std::string> create(Visual* visual, unsigned depth, std::uint32_t w, std::uint32_t h) {
    image_ = XShmCreateImage(display_, visual, depth, ZPixmap, nullptr, &info_, w, h);
    if (!image_) return "XShmCreateImage falhou";
    if (image_->bits_per_pixel != 32 || image_->byte_order != LSBFirst) {
      return "formato de pixel não suportado (" + std::to_string(image_->bits_per_pixel) + " bits por pixel)";
    }
    const std::size_t bytes = std::size_t(image_->bytes_per_line) * image_->height;
    info_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (info_.shmid < 0) return std::string("shmget: ") + std::strerror(errno);
    void* address = shmat(info_.shmid, nullptr, 0);
    // Marked for removal at once: the kernel frees it when the last user detaches or dies.
    shmctl(info_.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return std::string("shmat: ") + std::strerror(errno);
    info_.shmaddr = static_cast<char*>(address);
    info_.readOnly = False;
    image_->data = info_.shmaddr;
    ErrorTrap trap(display_);
    XShmAttach(display_, &info_);
    if (auto error = trap.sync_and_check("XShmAttach")) return error;
    attached_ = true;
    return std::nullopt;
  }

  XImage* image() const { return image_; }

 private:
  Display* display_;
  XImage* image_ = nullptr;
  XShmSegmentInfo info_{};
  bool attached_ = false;
};

class X11Capturer : public Capturer {
 public:
  X11Capturer(std::unique_ptr<Connection> connection, MonitorInfo monitor)
      : connection_(std::move(connection)), monitor_(std::move(monitor)), image_(connection_->display()) {}

  ~X11Capturer() override {
    if (damage_ != None) XDamageDestroy(connection_->display(), damage_);
  }

  std::optional<std::string> start(int damage_base, int randr_base, int fixes_base) {
    Display* display = connection_->display();
    damage_base_ = damage_base;
    randr_base_ = randr_base;
    fixes_base_ = fixes_base;
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);
    if ((depth != 24 && depth != 32) || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF) {
      return "formato de pixel não suportado (profundidade " + std::to_string(depth) + ")";
    }
    if (auto error = image_.create(visual, depth, monitor_.w, monitor_.h)) return error;
    // Rows padded beyond width × 4 bytes are copied into a packed buffer after each grab.
    const std::size_t packed_row = std::size_t{monitor_.w} * 4;
    if (std::size_t(image_.image()->bytes_per_line) != packed_row) {
      packed_.assign(packed_row * monitor_.h, 0);
    }

    ErrorTrap trap(display);
    const Window root = DefaultRootWindow(display);
    damage_ = XDamageCreate(display, root, XDamageReportBoundingBox);
    XRRSelectInput(display, root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    XFixesSelectCursorInput(display, root, XFixesDisplayCursorNotifyMask);
    if (auto error = trap.sync_and_check("XDamageCreate")) return error;
    return std::nullopt;
  }

  const MonitorInfo& monitor() const override { return monitor_; }
  bool has_frame() const override { return has_frame_; }

  CapturedFrame frame() const override {
    if (!packed_.empty()) return {packed_, monitor_.w, monitor_.h};
    const auto* data = reinterpret_cast<const std::uint8_t*>(image_.image()->data);
    return {ByteView(data, std::size_t{monitor_.w} * monitor_.h * 4), monitor_.w, monitor_.h};
  }

  Result<std::optional<CapturedFrame>, CaptureError> grab(std::uint32_t timeout_ms) override {
    pump_events();
    if (connection_->lost() || layout_changed_) return fail(CaptureError::lost());
    if (!has_frame_) return copy();

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    Display* display = connection_->display();
    while (!damaged_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::optional<CapturedFrame>{};
      XFlush(display);
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      const int ready = poll(&fd, 1, static_cast<int>(left.count()) + 1);
      if (ready < 0 && errno != EINTR) return fail(CaptureError::other(std::string("poll: ") + std::strerror(errno)));
      // A hung-up socket shows as readable; reading it marks the connection lost.
      pump_events();
      if (connection_->lost() || layout_changed_) return fail(CaptureError::lost());
    }
    return copy();
  }

  std::optional<CursorState> cursor_state() override {
    pump_events();
    if (connection_->lost()) return std::nullopt;
    Display* display = connection_->display();
    Window root = None, child = None;
    int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &win_x, &win_y,
                       &mask) ||
        connection_->lost()) {
      return std::nullopt;  // on another screen, or the server went away
    }
    if (cursor_changed_) {
      // X has no "cursor shown" flag: a cursor whose image is fully transparent is hidden.
      if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        cursor_blank_ = true;
        const std::size_t pixels = std::size_t{image->width} * image->height;
        for (std::size_t i = 0; i < pixels && cursor_blank_; ++i) {
          if ((image->pixels[i] >> 24) & 0xFF) cursor_blank_ = false;
        }
        XFree(image);
        cursor_changed_ = false;
      }
    }
    return CursorState{root_x, root_y, !cursor_blank_};
  }

 private:
  // Takes every queued event: damage inside the monitor, layout changes, cursor changes.
  void pump_events() {
    Display* display = connection_->display();
    bool other_damage = false;
    while (!connection_->lost() && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damage_base_ + XDamageNotify) {
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        const Rect area{notify.area.x, notify.area.y, notify.area.width, notify.area.height};
        if (intersects(area, Rect{monitor_.x, monitor_.y, monitor_.w, monitor_.h})) {
          damaged_ = true;
        } else {
          other_damage = true;
        }
      } else if (event.type == randr_base_ + RRScreenChangeNotify || event.type == randr_base_ + RRNotify) {
        layout_changed_ = true;
      } else if (event.type == fixes_base_ + XFixesCursorNotify) {
        cursor_changed_ = true;
      }
    }
    // Damage elsewhere is cleared so the bounding box can grow (and notify) again. Damage on
    // this monitor that is not yet repaired is cleared by the copy that follows.
    if (other_damage && !damaged_ && !connection_->lost()) {
      XDamageSubtract(display, damage_, None, None);
    }
  }

  Result<std::optional<CapturedFrame>, CaptureError> copy() {
    Display* display = connection_->display();
    // Repair first, then read: damage after this point notifies again and is not lost.
    XDamageSubtract(display, damage_, None, None);
    damaged_ = false;
    ErrorTrap trap(display);
    const Status ok = XShmGetImage(display, DefaultRootWindow(display), image_.image(), monitor_.x, monitor_.y,
                                   AllPlanes);
    if (connection_->lost()) return fail(CaptureError::lost());
    if (auto error = trap.check("XShmGetImage")) return fail(CaptureError::other(*error));
    if (!ok) return fail(CaptureError::other("XShmGetImage falhou"));
    if (!packed_.empty()) {
      const XImage* image = image_.image();
      const std::size_t row = std::size_t{monitor_.w} * 4;
      for (std::uint32_t r = 0; r < monitor_.h; ++r) {
        std::memcpy(packed_.data() + r * row, image->data + std::size_t(r) * image->bytes_per_line, row);
      }
    }
    has_frame_ = true;
    return std::optional<CapturedFrame>{frame()};
  }

  std::unique_ptr<Connection> connection_;  // first member: closed after everything below
  MonitorInfo monitor_;
  ShmImage image_;
  Bytes packed_;  // only when the server pads rows
  Damage damage_ = None;
  int damage_base_ = 0;
  int randr_base_ = 0;
  int fixes_base_ = 0;
  bool has_frame_ = false;
  bool damaged_ = false;
  bool layout_changed_ = false;
  bool cursor_changed_ = true;
  bool cursor_blank_ = false;
};

std::optional<std::string> missing_extension(Display* display, int& damage_base, int& randr_base, int& fixes_base) {
  int error_base = 0, major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryExtension(display) || !XShmQueryVersion(display, &major, &minor, &pixmaps)) return "MIT-SHM";
  // Each extension answers requests only after its version has been negotiated.
  if (!XDamageQueryExtension(display, &damage_base, &error_base)) return "DAMAGE";
  major = 1, minor = 1;
  if (!XDamageQueryVersion(display, &major, &minor)) return "DAMAGE";
  if (!XFixesQueryExtension(display, &fixes_base, &error_base)) return "XFIXES";
  major = 2, minor = 0;
  if (!XFixesQueryVersion(display, &major, &minor)) return "XFIXES";
  if (!XRRQueryExtension(display, &randr_base, &error_base)) return "RANDR";
  return std::nullopt;
}

}  // namespace

Result<std::unique_ptr<Capturer>, CaptureError> open_capturer(const std::string& display_name,
                                                              std::uint32_t monitor_id) {
  auto connection = Connection::open(display_name);
  if (!connection) return fail(CaptureError::unsupported());
  Display* display = connection->display();

  int damage_base = 0, randr_base = 0, fixes_base = 0;
  if (auto name = missing_extension(display, damage_base, randr_base, fixes_base)) {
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
  if (auto error = capturer->start(damage_base, randr_base, fixes_base)) return fail(CaptureError::other(*error));
  return std::unique_ptr<Capturer>(std::move(capturer));
}

}  // namespace zr::capture::x11
