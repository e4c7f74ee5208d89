/*
 * Turns lowercase hex vectors into bytes, either as a growing buffer or as an array whose length
 * is checked against the type.
 */
#pragma once
// Hexadecimal test vectors.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "zr/base/bytes.hpp"

namespace zr::crypto::testing {

// Two digits make one byte, high digit first: "1f" gives 1 * 16 + 15 = 31. Uppercase letters are
// rejected by throwing.
inline Bytes from_hex(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument("hex digit");
  };
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  }
  return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> array_from_hex(std::string_view hex) {
  const Bytes bytes = from_hex(hex);
  // Checked before the copy, which would otherwise run past the array.
  if (bytes.size() != N) throw std::invalid_argument("hex length");
  std::array<std::uint8_t, N> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

}  // namespace zr::crypto::testing
