#include "zr/protocol/hello_codec.hpp"

#include "encode_exact.hpp"
#include "try_read.hpp"
#include "zr/protocol/compact_reader.hpp"

namespace zr::protocol {

std::uint64_t hello_compact_size(const Hello& hello) { return 32 + compact_bytes_size(hello.signature); }

void hello_write_compact(const Hello& hello, CompactWriter& out) {
  out.array32(hello.eph_pub);
  out.byte_sequence(hello.signature);
}

Bytes encode_compact(const Hello& hello) { return encode_exact(hello, hello_compact_size, hello_write_compact); }

Result<Hello, DecodeError> hello_from_compact(ByteView input) {
  CompactReader in(input);
  ZR_TRY_READ(eph_pub, in.array32());
  ZR_TRY_READ(signature, in.byte_sequence());
  return Hello{eph_pub, std::move(signature)};
}

}  // namespace zr::protocol
