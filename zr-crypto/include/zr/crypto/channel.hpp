#pragma once
// One direction of a session channel. Every message is sealed with ChaCha20-Poly1305 under the
// direction's key and carries its counter, which must arrive strictly in sequence:
//
//   counter (8 bytes, little-endian) | ciphertext | tag (16 bytes)
//
// The nonce is four zero bytes followed by the counter (little-endian); there is no
// associated data. Each direction has its own key, so the two counters never share a nonce.
#include <cstdint>
#include <string_view>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/crypto/primitives.hpp"

namespace zr::crypto {

enum class CryptoError {
  bad_signature,
  decryption,
  out_of_order,
};

// The text shown to the user when the error ends a session.
std::string_view crypto_error_text(CryptoError error);
// The variant's name in logs ("BadSignature", "Decrypt", "OutOfOrder").
std::string_view crypto_error_log_name(CryptoError error);

inline constexpr std::size_t kSealOverhead = 8 + kAeadTagSize;

// Seals with `key` under nonce(counter) and advances the counter: the body of
// ChannelKey::seal, for callers that hold a bare key.
Bytes seal_with_counter(const Key32& key, std::uint64_t& counter, ByteView plaintext);

class ChannelKey {
 public:
  // `counter`: on a sending half the counter of the next message to seal, on a receiving half
  // the counter the next message must carry.
  explicit ChannelKey(const Key32& key, std::uint64_t counter = 0);

  const Key32& key() const { return cipher_.key(); }
  std::uint64_t counter() const { return counter_; }

  // Takes the next counter. Cannot fail.
  Bytes seal(ByteView plaintext);
  // Checks the counter, then the tag. Advances the counter only on success.
  Result<Bytes, CryptoError> open(ByteView sealed);

 private:
  AeadCipher cipher_;
  std::uint64_t counter_;
};

}  // namespace zr::crypto
