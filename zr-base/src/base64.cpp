/*
 * Converts between bytes and Base64 text, three bytes to four symbols at a time, by packing each
 * group into a 24-bit integer. Both directions rest on one alphabet string: encoding indexes it,
 * and decoding uses a reverse table built from it at compile time. The encoder leaves unused bits
 * zero and the decoder demands that, so a byte sequence has exactly one accepted text.
 */
#include "zr/base/base64.hpp"

#include <array>

namespace zr::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_reverse() {
  std::array<int, 256> table{};
  // -1 marks bytes outside the alphabet; 0 would not do, being the value of 'A'.
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<int, 256> kReverse = make_reverse();

}  // namespace

std::string encode(ByteView bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    std::uint32_t v = bytes[i] << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::optional<Bytes> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // '=' is accepted just in these closing slots; elsewhere the table gives -1, so "====" fails
      // at its first character.
      const bool pad_slot = last && k >= 4 - static_cast<int>(padding);
      if (pad_slot) {
        if (c != '=') return std::nullopt;
        v[k] = 0;
      } else {
        v[k] = kReverse[static_cast<unsigned char>(c)];
        if (v[k] < 0) return std::nullopt;
      }
    }
    const std::uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (last && padding == 2) {
      // "QQ==" gives bits 0x410000 and passes as the byte 0x41; "QR==" leaves 0x1000 set and is
      // refused, though its first byte would be the same.
      if (bits & 0xffff) return std::nullopt;  // unused bits must be zero
      break;
    }
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (last && padding == 1) {
      if (bits & 0xff) return std::nullopt;
      break;
    }
    out.push_back(static_cast<std::uint8_t>(bits));
  }
  return out;
}

}  // namespace zr::base64
