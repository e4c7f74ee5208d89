#pragma once
// What a host session uses of this computer: the capture backend, an input injector per
// session, the text clipboard shared by every session of this instance, and the MAC address.
// The shell fills it with the X11 backend; tests with fakes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zr/capture/capturer.hpp"
#include "zr/capture/clipboard.hpp"
#include "zr/capture/input_injector.hpp"

namespace zr::session {

struct HostPlatform {
  std::shared_ptr<capture::CaptureBackend> capture;  // null: no monitor, so no host session
  // A fresh injector for one session; null (or a null result): input is never applied.
  std::function<std::unique_ptr<capture::InputInjector>()> open_injector;
  std::shared_ptr<capture::Clipboard> clipboard;  // null: the clipboard is never read or written
  // This computer's MAC address for Ready; unset: the system's adapter list.
  std::function<std::optional<std::string>()> local_mac;
};

}  // namespace zr::session
