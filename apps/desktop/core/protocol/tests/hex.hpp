#pragma once
// "01 0a ff" → bytes, and back, for byte-exact tables.
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "zr/base/bytes.hpp"

namespace zr::protocol::testing {

inline Bytes hex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (digit < 0 || digit > 15) throw std::invalid_argument("bad hex digit");
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd hex digits");
  return out;
}

inline std::string spaced_hex(ByteView bytes) {
  std::string out;
  char buffer[4];
  for (auto b : bytes) {
    std::snprintf(buffer, sizeof buffer, out.empty() ? "%02X" : " %02X", b);
    out += buffer;
  }
  return out;
}

inline Bytes concat(Bytes a, ByteView b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace zr::protocol::testing
