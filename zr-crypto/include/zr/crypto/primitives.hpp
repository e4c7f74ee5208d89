#pragma once
// Thin wrappers over OpenSSL 3 EVP for the primitives the system uses. Byte arrays in, byte
// arrays out; no OpenSSL type leaks out of this header.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "zr/base/bytes.hpp"

namespace zr::crypto {

using Key32 = std::array<std::uint8_t, 32>;
using Signature64 = std::array<std::uint8_t, 64>;
using Nonce12 = std::array<std::uint8_t, 12>;
using Digest32 = std::array<std::uint8_t, 32>;

inline constexpr std::size_t kAeadTagSize = 16;

// The operating system's random generator (OpenSSL's DRBG seeded from it).
void random_bytes(std::span<std::uint8_t> out);
template <std::size_t N>
std::array<std::uint8_t, N> random_array() {
  std::array<std::uint8_t, N> out{};
  random_bytes(out);
  return out;
}

Digest32 sha256(ByteView data);
Digest32 hmac_sha256(ByteView key, ByteView data);

// HKDF-SHA256 (RFC 5869) in its two steps.
Digest32 hkdf_extract(ByteView salt, ByteView input_key);
Key32 hkdf_expand32(const Digest32& prk, ByteView info);

// Ed25519 (RFC 8032, pure). The secret is the 32-byte seed.
Key32 ed25519_public_key(const Key32& seed);
Signature64 ed25519_sign(const Key32& seed, ByteView message);
// The plain RFC 8032 check; false for a bad signature or an unusable public key.
bool ed25519_verify(const Key32& public_key, ByteView message, ByteView signature);

// X25519 (RFC 7748). x25519 returns nullopt when the shared secret is all zeros (a low-order
// peer key), which OpenSSL refuses to derive.
Key32 x25519_public_key(const Key32& secret);
std::optional<Key32> x25519(const Key32& secret, const Key32& peer_public);

// ChaCha20-Poly1305 (RFC 8439) under one key, keeping one OpenSSL context for every message
// so that sealing and opening allocate nothing but their output. Copies get their own context.
class AeadCipher {
 public:
  explicit AeadCipher(const Key32& key);
  AeadCipher(const AeadCipher& other);
  AeadCipher& operator=(const AeadCipher& other);
  AeadCipher(AeadCipher&& other) noexcept;
  AeadCipher& operator=(AeadCipher&& other) noexcept;
  ~AeadCipher();

  const Key32& key() const;
  // Writes ciphertext then the 16-byte tag to out[0 .. plaintext.size() + 16), which the
  // caller sized. Cannot fail.
  void seal_to(const Nonce12& nonce, ByteView aad, ByteView plaintext, std::uint8_t* out);
  // Writes the plaintext (sealed.size() - 16 bytes) to `out`; false on a tag mismatch or an
  // input shorter than the tag. On false, `out` holds nothing usable.
  bool open_to(const Nonce12& nonce, ByteView aad, ByteView sealed, std::uint8_t* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One-shot forms. seal appends ciphertext and the 16-byte tag to `out`; open replaces `out`
// with the plaintext and returns false on a tag mismatch or short input.
void aead_seal(const Key32& key, const Nonce12& nonce, ByteView aad, ByteView plaintext, Bytes& out);
bool aead_open(const Key32& key, const Nonce12& nonce, ByteView aad, ByteView sealed, Bytes& out);

// Overwrites memory that held a secret.
void wipe(std::span<std::uint8_t> secret);

}  // namespace zr::crypto
