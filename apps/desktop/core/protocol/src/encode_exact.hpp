#pragma once
// The one way every message is encoded: size pass, one buffer of exactly that size, write pass.
#include <cassert>
#include <cstdint>

#include "zr/base/bytes.hpp"
#include "zr/protocol/compact_writer.hpp"

namespace zr::protocol {

template <typename T, typename Size, typename Write>
Bytes encode_exact(const T& value, Size size, Write write) {
  const std::uint64_t expected = size(value);
  Bytes out;
  out.reserve(static_cast<std::size_t>(expected));
  CompactWriter writer(out);
  write(value, writer);
  assert(out.size() == expected && "tamanho válido");
  return out;
}

}  // namespace zr::protocol
