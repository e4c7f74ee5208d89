#include "zr/base/log.hpp"
#include "zr/capture/x11_backend.hpp"
#include "zr/capture/x11_clipboard.hpp"
#include "zr/shell/core/core_assembly.hpp"

namespace zr::shell {

session::HostPlatform x11_host_platform(const std::string& display) {
  session::HostPlatform platform;
  if (display.empty()) return platform;
  platform.capture = std::shared_ptr<capture::CaptureBackend>(capture::x11::make_backend(display));
  platform.open_injector = [display]() -> std::unique_ptr<capture::InputInjector> {
    auto injector = capture::x11::open_injector(display);
    if (!injector) return nullptr;
    return std::move(injector).value();
  };
  auto clipboard = capture::x11::open_clipboard(display);
  if (clipboard) {
    platform.clipboard = std::move(clipboard).value();
  } else {
    log::get(log::kSession)->warn("área de transferência indisponível: {}", clipboard.error().describe());
  }
  return platform;
}

}  // namespace zr::shell
