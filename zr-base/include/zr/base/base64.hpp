#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding). The decoder is strict: only the alphabet,
// a length that is a multiple of four, padding exactly where the length requires it, and zero
// bits in the unused low bits of the last symbol. Every Base64 text of the system goes through
// this one codec.
#include <optional>
#include <string>
#include <string_view>

#include "zr/base/bytes.hpp"

namespace zr::base64 {

std::string encode(ByteView bytes);
// nullopt for any text that is not canonical standard Base64.
std::optional<Bytes> decode(std::string_view text);

}  // namespace zr::base64
