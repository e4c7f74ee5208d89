#pragma once
// Byte buffers and the few conversions every module needs.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string to_string(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Lowercase hexadecimal, two characters per byte.
std::string to_hex(ByteView bytes);
// The value of one hexadecimal digit (either case), or -1 for any other character.
int hex_digit(char c);
// True for a text of exactly `length` characters 0-9 / a-f (session IDs, bridge tokens).
bool is_lower_hex(std::string_view text, std::size_t length);

}  // namespace zr
