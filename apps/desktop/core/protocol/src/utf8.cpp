#include "zr/protocol/utf8.hpp"

#include <cstdint>

namespace zr::protocol {

std::optional<std::string> utf8_fault(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte (no overlongs, surrogates)
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return "invalid UTF-8 sequence at index " + std::to_string(i);
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size()) return "incomplete UTF-8 sequence at index " + std::to_string(i);
      const std::uint8_t b = byte(i + k);
      const bool fits = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
      if (!fits) return "invalid UTF-8 sequence at index " + std::to_string(i);
    }
    i += length;
  }
  return std::nullopt;
}

}  // namespace zr::protocol
