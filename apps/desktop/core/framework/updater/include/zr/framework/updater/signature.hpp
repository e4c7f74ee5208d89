#pragma once
// Release signatures: Ed25519 over the artifact (algorithm "Ed") or over its BLAKE2b-512 hash
// (prehashed, "ED"), with a trusted comment bound to the signature by a second, global
// signature.
//
// Public key text (two lines):  "untrusted comment: <text>"
//                               Base64("Ed" | key id (8 bytes) | Ed25519 public key (32 bytes))
// Signature file (four lines):  "untrusted comment: <text>"
//                               Base64(algorithm (2 bytes) | key id (8) | signature (64))
//                               "trusted comment: <text>"
//                               Base64(Ed25519 signature over signature (64) | trusted comment)
// The settings and the feed carry each text as Base64 once more.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/crypto/primitives.hpp"

namespace zr::framework::updater {

using KeyId = std::array<std::uint8_t, 8>;
using Blake2b512 = std::array<std::uint8_t, 64>;

inline constexpr std::string_view kVerificationFailed = "The signature verification failed";
inline constexpr std::string_view kDifferentKey = "The signature was created with a different key than the one provided";
inline constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kSignatureNotBase64 = "a assinatura não está em Base64 válido";
inline constexpr std::string_view kKeyNotBase64 = "a chave pública não está em Base64 válido";
inline constexpr std::string_view kUnsupportedAlgorithm = "algoritmo de assinatura não suportado";

struct PublicKey {
  KeyId key_id{};
  crypto::Key32 key{};
  bool operator==(const PublicKey&) const = default;
};

struct Signature {
  bool prehashed = true;  // "ED"; false for "Ed"
  KeyId key_id{};
  crypto::Signature64 signature{};
  std::string untrusted_comment;
  std::string trusted_comment;
  crypto::Signature64 global_signature{};
  bool operator==(const Signature&) const = default;
};

// The two-line text, and the Base64 form the configuration holds.
Result<PublicKey> read_public_key_text(std::string_view text);
Result<PublicKey> read_public_key(std::string_view base64_text);
// The four-line text, and the Base64 form the feed holds.
Result<Signature> read_signature_text(std::string_view text);
Result<Signature> read_signature(std::string_view base64_text);

std::string public_key_text(const PublicKey& key, std::string_view comment);
std::string signature_text(const Signature& signature);

// BLAKE2b-512, one piece at a time.
class Blake2bHasher {
 public:
  Blake2bHasher();
  ~Blake2bHasher();
  Blake2bHasher(const Blake2bHasher&) = delete;
  Blake2bHasher& operator=(const Blake2bHasher&) = delete;
  void update(ByteView piece);
  Blake2b512 finish();

 private:
  void* ctx_;
};

// The checks in order: key id, then the signature over the artifact (given whole for "Ed" or as
// its hash for "ED"), then the global signature over the trusted comment.
Status verify_prehashed(const PublicKey& key, const Signature& signature, const Blake2b512& digest);
Status verify_whole(const PublicKey& key, const Signature& signature, ByteView artifact);
// Either algorithm, for an artifact in memory.
Status verify_bytes(const PublicKey& key, const Signature& signature, ByteView artifact);

}  // namespace zr::framework::updater
