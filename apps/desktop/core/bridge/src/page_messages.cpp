#include "zr/bridge/page_messages.hpp"

#include <nlohmann/json.hpp>

#include "zr/base/bytes.hpp"
#include "zr/crypto/primitives.hpp"

namespace zr::bridge {
namespace {

void put_u32_le(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

PageMessage status_message(std::string_view state, std::string_view message) {
  // nlohmann keeps members sorted by key: message, state, t. Invalid UTF-8 becomes U+FFFD
  // instead of an exception.
  const nlohmann::json value = {{"message", message}, {"state", state}, {"t", "status"}};
  return PageMessage::text(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

PageMessage frame_message(const protocol::host::Frame& frame) {
  std::string out;
  out.reserve(kFrameHeaderSize + frame.jpeg.size());
  out.push_back(static_cast<char>(kFrameMessageKind));
  out.push_back(frame.keyframe ? 1 : 0);
  for (std::uint32_t field : {frame.monitor, frame.x, frame.y, frame.w, frame.h}) put_u32_le(out, field);
  out.append(reinterpret_cast<const char*>(frame.jpeg.data()), frame.jpeg.size());
  return PageMessage::binary(std::move(out));
}

std::string random_hex_token(std::size_t n) {
  Bytes bytes(n);
  crypto::random_bytes(bytes);
  return to_hex(bytes);
}

}  // namespace zr::bridge
