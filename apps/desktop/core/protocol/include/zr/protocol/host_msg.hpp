#pragma once
// HostMsg: everything the host says to the viewer after the handshake. On the wire each message
// is its 32-bit variant index (the position in the variant below) and its fields in order.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/protocol/compact_writer.hpp"
#include "zr/protocol/decode_error.hpp"
#include "zr/protocol/monitor_info.hpp"
#include "zr/protocol/permissions.hpp"

namespace zr::protocol {
namespace host {

// The viewer must prove the unattended-access password first.
struct AuthRequired {
  bool operator==(const AuthRequired&) const = default;
};

// The answer to each Auth.
struct AuthResult {
  bool ok = false;
  bool operator==(const AuthResult&) const = default;
};

// The session is running.
struct Ready {
  std::vector<MonitorInfo> monitors;
  std::uint32_t active = 0;  // id of the captured monitor
  Permissions permissions;
  std::optional<std::string> host_alias;  // absent when the host has no display name
  std::optional<std::string> host_mac;    // absent when the host has no MAC address
  bool operator==(const Ready&) const = default;
};

// One changed rectangle of the captured monitor, relative to its top-left corner, as JPEG.
struct Frame {
  std::uint32_t monitor = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  bool keyframe = false;  // the whole monitor picture
  Bytes jpeg;
  bool operator==(const Frame&) const = default;
};

// Cursor position relative to the captured monitor (may lie outside it).
struct Cursor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool visible = false;
  bool operator==(const Cursor&) const = default;
};

struct Clipboard {
  std::string text;
  bool operator==(const Clipboard&) const = default;
};

// The host ends the session; `reason` is for the viewer's user.
struct End {
  std::string reason;
  bool operator==(const End&) const = default;
};

}  // namespace host

using HostMsg = std::variant<host::AuthRequired, host::AuthResult, host::Ready, host::Frame, host::Cursor,
                             host::Clipboard, host::End>;

std::uint64_t host_msg_compact_size(const HostMsg& msg);
void host_msg_write_compact(const HostMsg& msg, CompactWriter& out);
Bytes encode_compact(const HostMsg& msg);
// One message from the start of `input`; bytes after it are ignored.
Result<HostMsg, DecodeError> host_msg_from_compact(ByteView input);

}  // namespace zr::protocol
