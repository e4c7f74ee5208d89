#include "zr/capture/x11_backend.hpp"

namespace zr::capture::x11 {
namespace {

class X11Backend : public CaptureBackend {
 public:
  explicit X11Backend(std::string display_name) : display_name_(std::move(display_name)) {}
  // Each call opens its own short connection, so any thread may ask.
  std::vector<MonitorInfo> list_monitors() override { return x11::list_monitors(display_name_); }
  Result<std::unique_ptr<Capturer>, CaptureError> open(std::uint32_t monitor_id) override {
    return open_capturer(display_name_, monitor_id);
  }

 private:
  std::string display_name_;
};

}  // namespace

std::unique_ptr<CaptureBackend> make_backend(std::string display_name) {
  return std::make_unique<X11Backend>(std::move(display_name));
}

}  // namespace zr::capture::x11
