#pragma once
// What a host session does with one viewer message once the viewer is in: input, clipboard and
// capture requests, each only within the permissions the session granted.
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "zr/capture/clipboard.hpp"
#include "zr/capture/input_injector.hpp"
#include "zr/protocol/monitor_info.hpp"
#include "zr/protocol/permissions.hpp"
#include "zr/protocol/viewer_msg.hpp"
#include "zr/session/host/capture_control.hpp"
#include "zr/session/host/clipboard_sync.hpp"

namespace zr::session {

// What the viewer holds down on this desktop, keys and mouse buttons, so the session's end can
// lift them whatever became of the viewer's own releases: a session that ends by the peer's
// word over the signal server drops the messages still queued behind it.
class HeldInput {
 public:
  void note_key(std::uint16_t vk, bool extended, bool down);
  void note_button(std::uint8_t button, bool down);
  // Where the viewer's pointer last was, in desktop pixels: held buttons are let go there.
  void note_position(std::int32_t x, std::int32_t y) { position_ = {x, y}; }
  // Button-up for every held button, key-up for every held key, then nothing is held.
  void release_all(capture::InputInjector& injector);
  std::size_t size() const { return keys_.size() + buttons_.size(); }

 private:
  std::set<std::pair<std::uint16_t, bool>> keys_;
  std::set<std::uint8_t> buttons_;
  std::pair<std::int32_t, std::int32_t> position_{0, 0};
};

struct HostInputContext {
  protocol::Permissions permissions;
  std::vector<protocol::MonitorInfo> monitors;
  std::shared_ptr<CaptureControl> control;
  capture::InputInjector* injector = nullptr;  // null: input is never applied
  capture::Clipboard* clipboard = nullptr;
  LastClipboardText* last_clipboard = nullptr;
  HeldInput* held = nullptr;
};

enum class InputOutcome { go_on, end };

// `End` ends the session; everything else is applied or ignored.
InputOutcome handle_viewer_msg(const protocol::ViewerMsg& msg, HostInputContext& context);

// Monitor-relative viewer coordinates on the desktop: added to the origin of the monitor being
// captured (0, 0 when it is not listed), saturating instead of overflowing.
std::pair<std::int32_t, std::int32_t> desktop_position(const HostInputContext& context, std::int32_t x,
                                                       std::int32_t y);

}  // namespace zr::session
