#include "zr/session/peer_key.hpp"

#include <gtest/gtest.h>

#include "zr/base/base64.hpp"
#include "zr/crypto/primitives.hpp"

namespace zr::session {
namespace {

crypto::Key32 key_from_hex(std::string_view hex) {
  crypto::Key32 key{};
  for (std::size_t i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return key;
}

// Little-endian y with an optional sign bit for x.
crypto::Key32 encoded_y(std::uint8_t low_byte, bool sign = false) {
  crypto::Key32 key{};
  key[0] = low_byte;
  if (sign) key[31] |= 0x80;
  return key;
}

std::string text_of(const crypto::Key32& key) { return base64::encode(key); }

// p - 1 + k as 32 little-endian bytes (y = -1 for k = 0, y = p for k = 1, ...).
crypto::Key32 p_minus_one_plus(std::uint8_t k, bool sign = false) {
  crypto::Key32 key{};
  key.fill(0xff);
  key[0] = static_cast<std::uint8_t>(0xec + k);
  key[31] = sign ? 0xff : 0x7f;
  return key;
}

TEST(ParsePeerPublicKey, TableOfTexts) {
  const auto rfc_key = key_from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const std::string rfc_text = text_of(rfc_key);
  const std::string thirty_one = base64::encode(Bytes(31, 7));
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"rfc8032 test key", rfc_text, ""},
      {"a fresh key", text_of(crypto::ed25519_public_key(crypto::random_array<32>())), ""},
      {"not base64", "!!!", "chave pública inválida"},
      {"empty text", "", "chave pública com tamanho errado"},
      {"missing padding", rfc_text.substr(0, rfc_text.size() - 1), "chave pública inválida"},
      {"url-safe alphabet", "-_" + rfc_text.substr(2), "chave pública inválida"},
      {"blank inside", rfc_text.substr(0, 20) + " " + rfc_text.substr(21), "chave pública inválida"},
      {"31 bytes", thirty_one, "chave pública com tamanho errado"},
      {"33 bytes", base64::encode(Bytes(33, 7)), "chave pública com tamanho errado"},
      {"y = 2 is not on the curve", text_of(encoded_y(2)), "chave pública inválida"},
      {"y = 7 is not on the curve", text_of(encoded_y(7)), "chave pública inválida"},
      {"y = 3 is on the curve", text_of(encoded_y(3)), ""},
      {"y = 3, other sign", text_of(encoded_y(3, true)), ""},
      {"neutral point y = 1", text_of(encoded_y(1)), ""},
      {"y = 1 with x sign bit (x = 0)", text_of(encoded_y(1, true)), "chave pública inválida"},
      {"y = -1 (x = 0)", text_of(p_minus_one_plus(0)), ""},
      {"y = -1 with x sign bit", text_of(p_minus_one_plus(0, true)), "chave pública inválida"},
      {"y = p (non-canonical 0)", text_of(p_minus_one_plus(1)), "chave pública inválida"},
      {"y = p + 1 (non-canonical 1)", text_of(p_minus_one_plus(2)), "chave pública inválida"},
      {"all 0xff", text_of([] { crypto::Key32 k{}; k.fill(0xff); return k; }()), "chave pública inválida"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_peer_public_key(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed.ok()) << parsed.error().message;
      EXPECT_EQ(base64::encode(*parsed), c.text);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error().message, c.error);
    }
  }
}

// Every key the identity code makes is a curve point; random bytes are one about half the time.
TEST(ParsePeerPublicKey, GeneratedKeysAreAcceptedAndRandomBytesSplit) {
  int points = 0;
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(is_ed25519_point(crypto::ed25519_public_key(crypto::random_array<32>())));
    crypto::Key32 random = crypto::random_array<32>();
    random[31] &= 0x7f;
    if (is_ed25519_point(random)) ++points;
  }
  EXPECT_GT(points, 60);
  EXPECT_LT(points, 140);
}

}  // namespace
}  // namespace zr::session
