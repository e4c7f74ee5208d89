#pragma once
// The X11 backend: XRandR monitors, XShm + XDamage capture, XFixes cursor and XInput 2 pointer
// motion, XTest input.
// Every entry point takes the X display name to connect to (for example ":0"); none reads
// $DISPLAY. Each capturer and injector holds its own connection.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zr/base/result.hpp"
#include "zr/capture/capture_error.hpp"
#include "zr/capture/capturer.hpp"
#include "zr/capture/input_injector.hpp"

namespace zr::capture::x11 {

// Empty when the display cannot be opened or has no RandR monitors.
std::vector<MonitorInfo> list_monitors(const std::string& display_name);

Result<std::unique_ptr<Capturer>, CaptureError> open_capturer(const std::string& display_name,
                                                              std::uint32_t monitor_id);

Result<std::unique_ptr<InputInjector>, CaptureError> open_injector(const std::string& display_name);

// A CaptureBackend bound to one display name.
std::unique_ptr<CaptureBackend> make_backend(std::string display_name);

}  // namespace zr::capture::x11
