#pragma once
// Compact binary form of Hello: the 32 key bytes, the signature length (64-bit LE), the signature.
#include <cstdint>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/protocol/compact_writer.hpp"
#include "zr/protocol/decode_error.hpp"
#include "zr/protocol/hello.hpp"

namespace zr::protocol {

// 40 + the signature's length.
std::uint64_t hello_compact_size(const Hello& hello);
void hello_write_compact(const Hello& hello, CompactWriter& out);
Bytes encode_compact(const Hello& hello);

// Reads one Hello from the start of `input`; bytes after it are ignored. An empty signature
// reads fine (the handshake refuses it).
Result<Hello, DecodeError> hello_from_compact(ByteView input);

}  // namespace zr::protocol
