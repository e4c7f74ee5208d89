// Signal-server message reader: any bytes must give a message or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zr/protocol/signal/server_msg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto msg = zr::protocol::server_msg_from_json(text);
  if (!msg.ok() && msg.error().empty()) __builtin_trap();  // every refusal is described
  return 0;
}
