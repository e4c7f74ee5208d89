#pragma once
// ViewerMsg: everything the viewer says to the host after the handshake. On the wire each
// message is its 32-bit variant index (the position in the variant below) and its fields in order.
#include <cstdint>
#include <string>
#include <variant>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/protocol/compact_writer.hpp"
#include "zr/protocol/decode_error.hpp"

namespace zr::protocol {
namespace viewer {

// The unattended-access password.
struct Auth {
  std::string password;
  bool operator==(const Auth&) const = default;
};

// Pointer position in pixels of the shown monitor.
struct MouseMove {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const MouseMove&) const = default;
};

// 0 left, 1 middle, 2 right, 3 and 4 the extra buttons; other values pass through unchecked.
struct MouseButton {
  std::uint8_t button = 0;
  bool down = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const MouseButton&) const = default;
};

// 120 units per notch; positive dy away from the user, positive dx to the right.
struct Wheel {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Wheel&) const = default;
};

// A key named by its key-code name, e.g. "KeyA".
struct Key {
  std::string code;
  bool down = false;
  bool operator==(const Key&) const = default;
};

struct Clipboard {
  std::string text;
  bool operator==(const Clipboard&) const = default;
};

struct SwitchMonitor {
  std::uint32_t id = 0;
  bool operator==(const SwitchMonitor&) const = default;
};

// Send a whole new picture.
struct Keyframe {
  bool operator==(const Keyframe&) const = default;
};

// JPEG quality asked for; the host bounds it.
struct Quality {
  std::uint8_t value = 0;
  bool operator==(const Quality&) const = default;
};

struct End {
  bool operator==(const End&) const = default;
};

}  // namespace viewer

using ViewerMsg = std::variant<viewer::Auth, viewer::MouseMove, viewer::MouseButton, viewer::Wheel, viewer::Key,
                               viewer::Clipboard, viewer::SwitchMonitor, viewer::Keyframe, viewer::Quality,
                               viewer::End>;

std::uint64_t viewer_msg_compact_size(const ViewerMsg& msg);
void viewer_msg_write_compact(const ViewerMsg& msg, CompactWriter& out);
Bytes encode_compact(const ViewerMsg& msg);
// One message from the start of `input`; bytes after it are ignored.
Result<ViewerMsg, DecodeError> viewer_msg_from_compact(ByteView input);

}  // namespace zr::protocol
