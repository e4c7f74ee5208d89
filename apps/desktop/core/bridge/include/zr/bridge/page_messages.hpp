#pragma once
// The bridge's own messages toward the page, and the random texts the bridge and the sessions use.
#include <cstddef>
#include <string>
#include <string_view>

#include "zr/bridge/page_channel.hpp"
#include "zr/protocol/host_msg.hpp"

namespace zr::bridge {

// Size of the frame message's header before the JPEG bytes.
inline constexpr std::size_t kFrameHeaderSize = 22;
// First byte of a frame message.
inline constexpr std::uint8_t kFrameMessageKind = 2;

// {"message":…,"state":…,"t":"status"} as a text message. States in use: "waiting",
// "connecting", "connected", "ended".
PageMessage status_message(std::string_view state, std::string_view message);

// The binary frame message: kind 2, key-frame byte, then monitor, x, y, w, h as unsigned 32-bit
// little-endian, then the JPEG bytes.
PageMessage frame_message(const protocol::host::Frame& frame);

// n bytes from the operating system's random generator as 2n lowercase hexadecimal digits.
std::string random_hex_token(std::size_t n);

}  // namespace zr::bridge
