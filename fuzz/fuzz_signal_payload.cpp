// Negotiation payload reader, fed the way the program feeds it: a payload value taken from a
// server `signal` message, then read and, when it reads, written again and re-read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zr/protocol/signal/json_text.hpp"
#include "zr/protocol/signal/signal_payload.hpp"
#include "zr/protocol/signal/strict_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = zr::protocol::parse_strict_json(text);
  if (!value.ok()) return 0;
  auto payload = zr::protocol::signal_payload_from_value(*value);
  if (!payload.ok()) return 0;
  // A payload that reads must survive its own round trip unchanged.
  const auto rebuilt = zr::protocol::signal_payload_to_value(*payload);
  std::string written;
  zr::protocol::write_json_value(written, rebuilt);
  auto again = zr::protocol::parse_strict_json(written);
  if (!again.ok()) __builtin_trap();
  auto reread = zr::protocol::signal_payload_from_value(*again);
  if (!reread.ok() || !(*reread == *payload)) __builtin_trap();
  return 0;
}
