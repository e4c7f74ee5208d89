/*
 * Copies text byte by byte, escaping ASCII control characters (a newline becomes \x0a) and passing
 * the rest unchanged, UTF-8 included.
 */
#include "zr/base/log_safe.hpp"

#include <cstdio>

namespace zr {

std::string log_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // With a signed char, bytes from 0x80 up would be negative and pass the < 0x20 test.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

}  // namespace zr
