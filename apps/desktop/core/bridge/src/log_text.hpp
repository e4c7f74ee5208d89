#pragma once
// Text from a local page that goes into a log line: control characters are written as \xNN so a
// page cannot forge or split log lines.
#include <cstdio>
#include <string>
#include <string_view>

namespace zr::bridge {

inline std::string log_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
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

}  // namespace zr::bridge
