/*
 * Seals and opens the messages of one direction of a channel with ChaCha20-Poly1305. A sealed
 * message is the 8-byte little-endian counter, the ciphertext and the 16-byte tag; the counter
 * also forms the nonce, so it must not repeat under one key. Sealing counts up by one per message
 * and opening accepts just the number it expects next, so both ends must start from the same value
 * and keep the order.
 */
#include "zr/crypto/channel.hpp"

namespace zr::crypto {
namespace {

constexpr std::size_t kCounterSize = 8;

// The first four bytes stay zero and the counter fills bytes 4 to 11, low byte first: counter 258
// puts 02 01 at bytes 4 and 5.
Nonce12 nonce_for(std::uint64_t counter) {
  Nonce12 nonce{};
  for (std::size_t i = 0; i < kCounterSize; ++i) nonce[4 + i] = static_cast<std::uint8_t>(counter >> (8 * i));
  return nonce;
}

Bytes seal_message(AeadCipher& cipher, std::uint64_t& counter, ByteView plaintext) {
  const std::uint64_t n = counter++;
  Bytes out(plaintext.size() + kSealOverhead);
  for (std::size_t i = 0; i < kCounterSize; ++i) out[i] = static_cast<std::uint8_t>(n >> (8 * i));
  cipher.seal_to(nonce_for(n), {}, plaintext, out.data() + kCounterSize);
  return out;
}

}  // namespace

std::string_view crypto_error_text(CryptoError error) {
  switch (error) {
    case CryptoError::bad_signature: return "assinatura do par inválida";
    case CryptoError::decryption: return "falha ao decifrar";
    case CryptoError::out_of_order: return "mensagem fora de ordem";
  }
  return "?";
}

std::string_view crypto_error_log_name(CryptoError error) {
  switch (error) {
    case CryptoError::bad_signature: return "BadSignature";
    case CryptoError::decryption: return "Decrypt";
    case CryptoError::out_of_order: return "OutOfOrder";
  }
  return "?";
}

Bytes seal_with_counter(const Key32& key, std::uint64_t& counter, ByteView plaintext) {
  AeadCipher cipher(key);
  return seal_message(cipher, counter, plaintext);
}

ChannelKey::ChannelKey(const Key32& key, std::uint64_t counter) : cipher_(key), counter_(counter) {}

Bytes ChannelKey::seal(ByteView plaintext) { return seal_message(cipher_, counter_, plaintext); }

Result<Bytes, CryptoError> ChannelKey::open(ByteView sealed) {
  if (sealed.size() < kSealOverhead) return fail(CryptoError::decryption);
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < kCounterSize; ++i) n |= std::uint64_t{sealed[i]} << (8 * i);
  // Replayed, dropped or reordered: refused before any decryption.
  if (n != counter_) return fail(CryptoError::out_of_order);
  Bytes plaintext(sealed.size() - kSealOverhead);
  if (!cipher_.open_to(nonce_for(n), {}, sealed.subspan(kCounterSize), plaintext.data())) {
    return fail(CryptoError::decryption);
  }
  // Moves on only once the tag has verified, so a damaged message leaves the expected number alone
  // and the genuine one still opens.
  counter_ = n + 1;
  return plaintext;
}

}  // namespace zr::crypto
