// Hello reader: never crashes; whatever it accepts encodes to the bytes it consumed and reads
// back equal.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "zr/protocol/hello_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zr::ByteView input(data, size);
  auto hello = zr::protocol::hello_from_compact(input);
  if (!hello.ok()) {
    if (hello.error().message.empty()) std::abort();
    return 0;
  }
  const zr::Bytes again = zr::protocol::encode_compact(hello.value());
  if (again.size() != zr::protocol::hello_compact_size(hello.value())) std::abort();
  if (again.size() > size || !std::equal(again.begin(), again.end(), data)) std::abort();
  auto back = zr::protocol::hello_from_compact(again);
  if (!back.ok() || !(back.value() == hello.value())) std::abort();
  return 0;
}
