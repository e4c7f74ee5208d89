// ViewerMsg reader: never crashes; whatever it accepts encodes to the bytes it consumed and reads
// back equal.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "zr/protocol/viewer_msg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zr::ByteView input(data, size);
  auto msg = zr::protocol::viewer_msg_from_compact(input);
  if (!msg.ok()) {
    if (msg.error().message.empty()) std::abort();
    return 0;
  }
  const zr::Bytes again = zr::protocol::encode_compact(msg.value());
  if (again.size() != zr::protocol::viewer_msg_compact_size(msg.value())) std::abort();
  if (again.size() > size || !std::equal(again.begin(), again.end(), data)) std::abort();
  auto back = zr::protocol::viewer_msg_from_compact(again);
  if (!back.ok() || !(back.value() == msg.value())) std::abort();
  return 0;
}
