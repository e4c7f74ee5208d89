// The X11 injector: each input record is replayed with XTest. Keys go by physical position
// (evdev key code), positions in desktop pixels, wheel records as button clicks per notch.
#include "zr/capture/x11_backend.hpp"  // before Xlib, which defines Status

#include <X11/extensions/XTest.h>

#include "x11/xlib_support.hpp"
#include "x11/xtest_mapping.hpp"
#include "zr/capture/input_records.hpp"
#include "zr/capture/x11_backend.hpp"

namespace zr::capture::x11 {
namespace {

class X11Injector : public InputInjector {
 public:
  explicit X11Injector(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {
    XDisplayKeycodes(connection_->display(), &min_keycode_, &max_keycode_);
  }

  void inject_key(std::uint16_t vk, bool extended, bool down) override {
    if (connection_->lost()) return;
    if (send_key(vk, extended, down)) XFlush(connection_->display());
  }

  void inject_mouse_move(std::int32_t x, std::int32_t y) override {
    if (connection_->lost()) return;
    move_to(x, y);
    XFlush(connection_->display());
  }

  void inject_mouse_button(std::uint8_t button, bool down, std::int32_t x, std::int32_t y) override {
    if (connection_->lost()) return;
    const auto record = mouse_button_record(button, down, x, y, virtual_screen());
    if (!record) return;
    const auto event = button_event_of(*record);
    if (!event) return;
    move_to(x, y);
    XTestFakeButtonEvent(connection_->display(), event->button, event->press, CurrentTime);
    XFlush(connection_->display());
  }

  void inject_wheel(std::int32_t dx, std::int32_t dy, std::int32_t x, std::int32_t y) override {
    if (connection_->lost()) return;
    const auto records = wheel_records(dx, dy, x, y, virtual_screen());
    if (records.empty()) return;
    move_to(x, y);
    for (const MouseInput& record : records) {
      const bool vertical = (record.flags & mouse_flags::kWheel) != 0;
      const std::int32_t notches = vertical ? wheel_.vertical(record.mouse_data) : wheel_.horizontal(record.mouse_data);
      const unsigned button = vertical ? vertical_wheel_button(notches) : horizontal_wheel_button(notches);
      for (std::int32_t i = 0; i < (notches < 0 ? -notches : notches); ++i) {
        XTestFakeButtonEvent(connection_->display(), button, True, CurrentTime);
        XTestFakeButtonEvent(connection_->display(), button, False, CurrentTime);
      }
    }
    XFlush(connection_->display());
  }

  void release_modifiers() override {
    if (connection_->lost()) return;
    for (const KeyboardInput& record : release_modifier_records()) {
      send_key(record.vk, (record.flags & key_flags::kExtended) != 0, false);
    }
    XFlush(connection_->display());
  }

 private:
  bool send_key(std::uint16_t vk, bool extended, bool down) {
    const auto keycode = x_keycode_of(vk, extended);
    if (!keycode || int(*keycode) < min_keycode_ || int(*keycode) > max_keycode_) return false;
    XTestFakeKeyEvent(connection_->display(), *keycode, down ? True : False, CurrentTime);
    return true;
  }

  // Desktop pixels straight to the server: going through the normalised value and back would
  // move the pointer by a pixel (960 → 32784 → 959). The server clamps to the screen.
  void move_to(std::int32_t x, std::int32_t y) {
    Display* display = connection_->display();
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  }

  // The records carry normalised positions too; the root window is the whole desktop.
  VirtualScreen virtual_screen() const {
    Display* display = connection_->display();
    const int screen = DefaultScreen(display);
    return {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  }

  std::unique_ptr<Connection> connection_;
  WheelNotches wheel_;
  int min_keycode_ = 0;
  int max_keycode_ = 0;
};

}  // namespace

Result<std::unique_ptr<InputInjector>, CaptureError> open_injector(const std::string& display_name) {
  auto connection = Connection::open(display_name);
  if (!connection) return fail(CaptureError::unsupported());
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(connection->display(), &event_base, &error_base, &major, &minor)) {
    return fail(CaptureError::other("extensão X ausente: XTEST"));
  }
  return std::unique_ptr<InputInjector>(std::make_unique<X11Injector>(std::move(connection)));
}

}  // namespace zr::capture::x11
