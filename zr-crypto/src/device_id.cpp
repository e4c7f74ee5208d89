// Device IDs: derivation from a public key, grouping for display, cleaning typed input.
#include <cstdint>
#include <string>

#include "zr/crypto/identity.hpp"

namespace zr::crypto {

std::string device_id_from_key(const Key32& public_key) {
  const Digest32 digest = sha256(public_key);
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | digest[i];
  return std::to_string(v % 900000000u + 100000000u);
}

std::string format_device_id(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Groups of three counted from the right.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(' ');
    out.push_back(digits[i]);
  }
  return out;
}

namespace {

// Length of the UTF-8 encoding of a White_Space code point starting at text[i], or 0.
// Matching whole encodings byte by byte leaves invalid UTF-8 untouched: the lead bytes that
// start these encodings (C2, E1, E2, E3) never occur as continuation bytes.
std::size_t white_space_at(std::string_view text, std::size_t i) {
  const auto b = [&](std::size_t k) -> unsigned {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0x100u;
  };
  const unsigned c0 = b(0);
  if ((c0 >= 0x09 && c0 <= 0x0D) || c0 == 0x20) return 1;          // U+0009-000D, U+0020
  if (c0 == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;        // U+0085, U+00A0
  if (c0 == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;          // U+1680
  if (c0 == 0xE2 && b(1) == 0x80) {
    const unsigned c2 = b(2);
    if ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF) return 3;  // U+2000-200A, U+2028, U+2029, U+202F
  }
  if (c0 == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;          // U+205F
  if (c0 == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;          // U+3000
  return 0;
}

}  // namespace

std::string normalize_device_id(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t n = white_space_at(text, i)) {
      i += n;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

}  // namespace zr::crypto
