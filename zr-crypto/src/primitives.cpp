/*
 * Implements random bytes, hashing, key derivation, signatures, key agreement and authenticated
 * encryption on OpenSSL's EVP calls. Failures go two ways: work that must succeed on valid input
 * passes through require, which ends the process, while bad data from a peer comes back as false
 * or nullopt. OpenSSL handles sit in unique_ptr aliases, so early returns free them. AeadCipher
 * keeps one keyed context and changes its state with each message, so one object must not seal or
 * open on two threads at once.
 */
#include "zr/crypto/primitives.hpp"

#include <climits>
#include <cstring>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include "invariant.hpp"

namespace zr::crypto {
namespace {

// These deleters pair each OpenSSL handle with its own free function. unique_ptr skips the deleter
// for a null pointer, so a failed creation needs no cleanup.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct KdfFree {
  void operator()(EVP_KDF* p) const { EVP_KDF_free(p); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* p) const { EVP_KDF_CTX_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Kdf = std::unique_ptr<EVP_KDF, KdfFree>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, KdfCtxFree>;

// The operations below cannot fail on valid fixed-size inputs; a failure means OpenSSL itself
// is unusable (out of memory, provider missing), and nothing sensible can go on.
void require(bool ok, const char* diagnostic) {
  if (!ok) detail::invariant_broken(diagnostic);
}

// Serves both Ed25519 seeds and X25519 secrets, as both are raw 32-byte strings; `type` picks the
// algorithm.
Pkey private_key(int type, const Key32& secret) {
  Pkey key(EVP_PKEY_new_raw_private_key(type, nullptr, secret.data(), secret.size()));
  require(key != nullptr, "EVP_PKEY_new_raw_private_key");
  return key;
}

Key32 raw_public_key(EVP_PKEY* key) {
  Key32 out{};
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t length = out.size();
  require(EVP_PKEY_get_raw_public_key(key, out.data(), &length) == 1 && length == out.size(),
          "EVP_PKEY_get_raw_public_key");
  return out;
}

// EVP lengths are ints: long inputs go through in pieces of at most this many bytes.
constexpr std::size_t kChunk = std::size_t{1} << 30;

}  // namespace

void random_bytes(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    // Keeps the cast to int in range: a request of 2^30 + 5 bytes takes two rounds, the second of
    // 5 bytes.
    const std::size_t n = std::min(out.size(), kChunk);
    require(RAND_bytes(out.data(), static_cast<int>(n)) == 1, "RAND_bytes");
    out = out.subspan(n);
  }
}

Digest32 sha256(ByteView data) {
  Digest32 out{};
  unsigned int length = 0;
  require(EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) == 1 &&
              length == out.size(),
          "EVP_Digest");
  return out;
}

Digest32 hmac_sha256(ByteView key, ByteView data) {
  Digest32 out{};
  std::size_t length = 0;
  static const std::uint8_t kEmpty = 0;  // OpenSSL wants a non-null key pointer
  require(EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.empty() ? &kEmpty : key.data(),
                    key.size(), data.data(), data.size(), out.data(), out.size(), &length) != nullptr &&
              length == out.size(),
          "EVP_Q_mac");
  return out;
}

namespace {

// One HKDF step through OpenSSL's KDF. `out` is the PRK (extract) or the key (expand).
bool hkdf_step(int mode, ByteView key, ByteView salt, ByteView info, std::span<std::uint8_t> out) {
  Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) return false;
  KdfCtx ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) return false;
  char digest[] = "SHA256";
  // OSSL_PARAM wants non-const pointers; OpenSSL only reads these. Empty values still need one.
  static const std::uint8_t kEmpty = 0;
  auto octets = [](ByteView v) { return const_cast<std::uint8_t*>(v.empty() ? &kEmpty : v.data()); };
  // These entries hold pointers to `mode`, `digest` and the inputs, not copies, so all of them
  // must outlive the derive call. Size 0 for the digest name makes OpenSSL measure the string
  // itself.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, octets(key), key.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, octets(salt), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, octets(info), info.size()),
      OSSL_PARAM_construct_end(),
  };
  // In extract mode OpenSSL wants the output size to equal the digest size, here 32 bytes; in
  // expand mode the size is the amount of key wanted.
  return EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) == 1;
}

}  // namespace

Digest32 hkdf_extract(ByteView salt, ByteView input_key) {
  Digest32 prk{};
  // The argument order turns round here: hkdf_step takes the key before the salt.
  require(hkdf_step(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, input_key, salt, {}, prk), "HKDF extract");
  return prk;
}

Key32 hkdf_expand32(const Digest32& prk, ByteView info) {
  // The PRK goes in as the key, and the salt stays empty because the expand step has no use for
  // one.
  Key32 out{};
  // 32 bytes is far below HKDF's limit of 255 blocks.
  require(hkdf_step(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk, {}, info, out), detail::kValidLength);
  return out;
}

Key32 ed25519_public_key(const Key32& seed) {
  return raw_public_key(private_key(EVP_PKEY_ED25519, seed).get());
}

Signature64 ed25519_sign(const Key32& seed, ByteView message) {
  Pkey key = private_key(EVP_PKEY_ED25519, seed);
  MdCtx ctx(EVP_MD_CTX_new());
  require(ctx != nullptr, "EVP_MD_CTX_new");
  // No digest is named because Ed25519 does its own hashing. For the same reason the message goes
  // through one EVP_DigestSign call as a whole, not in pieces.
  require(EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) == 1,
          "EVP_DigestSignInit_ex");
  Signature64 sig{};
  std::size_t length = sig.size();
  require(EVP_DigestSign(ctx.get(), sig.data(), &length, message.data(), message.size()) == 1 &&
              length == sig.size(),
          "EVP_DigestSign");
  return sig;
}

bool ed25519_verify(const Key32& public_key, ByteView message, ByteView signature) {
  if (signature.size() != 64) return false;
  Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  // An unusable public key counts as a failed check, not as a broken invariant, because it can
  // come from a peer.
  if (!key) return false;
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  if (EVP_DigestVerifyInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) != 1) {
    return false;
  }
  // The result can also be 0 or negative, so it is compared with 1 and not used as a truth value.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

Key32 x25519_public_key(const Key32& secret) {
  return raw_public_key(private_key(EVP_PKEY_X25519, secret).get());
}

// A failure to load our own secret ends the process, while trouble with the peer's key or the
// derivation gives nullopt, which handshake_finish reports as bad_signature.
std::optional<Key32> x25519(const Key32& secret, const Key32& peer_public) {
  Pkey own = private_key(EVP_PKEY_X25519, secret);
  Pkey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peer_public.data(), peer_public.size()));
  if (!peer) return std::nullopt;
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) {
    return std::nullopt;
  }
  Key32 shared{};
  std::size_t length = shared.size();
  // OpenSSL fails the derivation when the result is all zeros (RFC 7748 section 6.1).
  if (EVP_PKEY_derive(ctx.get(), shared.data(), &length) != 1 || length != shared.size()) {
    wipe(shared);
    return std::nullopt;
  }
  // Checked here as well, so the refusal does not hang on one library's choice.
  std::uint8_t any = 0;
  // The OR of all bytes is zero just when every byte is zero, and the loop has no early exit that
  // depends on the secret.
  for (std::uint8_t b : shared) any |= b;
  if (any == 0) return std::nullopt;
  return shared;
}

// Keeps the key beside the context because copying a cipher builds a fresh context from the key.
struct AeadCipher::Impl {
  Key32 key{};
  CipherCtx ctx;

  explicit Impl(const Key32& k) : key(k), ctx(EVP_CIPHER_CTX_new()) {
    require(ctx != nullptr, detail::kSealNeverFails);
    // Sets the cipher and the key without a nonce; start must supply one before any message is
    // processed.
    require(EVP_CipherInit_ex2(ctx.get(), EVP_chacha20_poly1305(), key.data(), nullptr, 1, nullptr) == 1,
            detail::kSealNeverFails);
  }
  ~Impl() { wipe(key); }

  // Each message re-initialises only the nonce and the direction; the key schedule stays.
  bool start(const Nonce12& nonce, int encrypt, ByteView aad) {
    if (EVP_CipherInit_ex2(ctx.get(), nullptr, nullptr, nonce.data(), encrypt, nullptr) != 1) return false;
    while (!aad.empty()) {
      const std::size_t n = std::min(aad.size(), kChunk);
      int ignored = 0;
      // A null output pointer marks the bytes as associated data: covered by the tag but not
      // written anywhere.
      if (EVP_CipherUpdate(ctx.get(), nullptr, &ignored, aad.data(), static_cast<int>(n)) != 1) return false;
      aad = aad.subspan(n);
    }
    return true;
  }

  // A stream cipher writes as many bytes as it reads, so each piece must yield exactly n and `out`
  // advances in step with the input. Empty input makes no call at all.
  bool run(ByteView in, std::uint8_t* out) {
    while (!in.empty()) {
      const std::size_t n = std::min(in.size(), kChunk);
      int written = 0;
      if (EVP_CipherUpdate(ctx.get(), out, &written, in.data(), static_cast<int>(n)) != 1 ||
          static_cast<std::size_t>(written) != n) {
        return false;
      }
      in = in.subspan(n);
      out += n;
    }
    return true;
  }
};

AeadCipher::AeadCipher(const Key32& key) : impl_(std::make_unique<Impl>(key)) {}
AeadCipher::AeadCipher(const AeadCipher& other) : impl_(std::make_unique<Impl>(other.key())) {}
AeadCipher& AeadCipher::operator=(const AeadCipher& other) {
  if (this != &other) impl_ = std::make_unique<Impl>(other.key());
  return *this;
}
// A move hands over the Impl and leaves the source with a null pointer. The source may then be
// destroyed or assigned to, but not copied, sealed with, opened with or asked for its key.
AeadCipher::AeadCipher(AeadCipher&& other) noexcept = default;
AeadCipher& AeadCipher::operator=(AeadCipher&& other) noexcept = default;
// Defaulted here and not in the header because unique_ptr needs the complete Impl to delete it.
AeadCipher::~AeadCipher() = default;

const Key32& AeadCipher::key() const { return impl_->key; }

void AeadCipher::seal_to(const Nonce12& nonce, ByteView aad, ByteView plaintext, std::uint8_t* out) {
  Impl& s = *impl_;
  // A stream cipher's final step writes nothing; give it scratch room all the same.
  std::uint8_t scratch[32];
  int final_length = 0;
  // The order is fixed: nonce and associated data, text, final step, then the tag, which can be
  // read only after the final step.
  const bool ok = s.start(nonce, 1, aad) && s.run(plaintext, out) &&
                  EVP_CipherFinal_ex(s.ctx.get(), scratch, &final_length) == 1 &&
                  final_length == 0 &&
                  EVP_CIPHER_CTX_ctrl(s.ctx.get(), EVP_CTRL_AEAD_GET_TAG, kAeadTagSize,
                                      out + plaintext.size()) == 1;
  require(ok, detail::kSealNeverFails);
}

bool AeadCipher::open_to(const Nonce12& nonce, ByteView aad, ByteView sealed, std::uint8_t* out) {
  if (sealed.size() < kAeadTagSize) return false;
  Impl& s = *impl_;
  const ByteView body = sealed.first(sealed.size() - kAeadTagSize);
  std::array<std::uint8_t, kAeadTagSize> tag{};
  std::memcpy(tag.data(), sealed.data() + body.size(), tag.size());
  std::uint8_t scratch[32];
  int final_length = 0;
  // The expected tag must be set before the final step, which compares it. By then run has already
  // written decrypted bytes to `out`, so on false the caller must discard them, as aead_open does.
  return s.start(nonce, 0, aad) && s.run(body, out) &&
         EVP_CIPHER_CTX_ctrl(s.ctx.get(), EVP_CTRL_AEAD_SET_TAG, kAeadTagSize, tag.data()) == 1 &&
         EVP_CipherFinal_ex(s.ctx.get(), scratch, &final_length) == 1 && final_length == 0;
}

void aead_seal(const Key32& key, const Nonce12& nonce, ByteView aad, ByteView plaintext, Bytes& out) {
  AeadCipher cipher(key);
  // Earlier contents stay in front: with 8 bytes present and a 5-byte plaintext, `out` grows to 29
  // and sealing starts at index 8. `plaintext` must not view `out`, whose storage the resize may
  // move.
  const std::size_t start = out.size();
  out.resize(start + plaintext.size() + kAeadTagSize);
  cipher.seal_to(nonce, aad, plaintext, out.data() + start);
}

bool aead_open(const Key32& key, const Nonce12& nonce, ByteView aad, ByteView sealed, Bytes& out) {
  // Cleared before the length check, so every failure leaves `out` empty. `sealed` must therefore
  // not be a view of `out`.
  out.clear();
  if (sealed.size() < kAeadTagSize) return false;
  AeadCipher cipher(key);
  out.resize(sealed.size() - kAeadTagSize);
  if (!cipher.open_to(nonce, aad, sealed, out.data())) {
    out.clear();
    return false;
  }
  return true;
}

// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not read
// again.
void wipe(std::span<std::uint8_t> secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

}  // namespace zr::crypto
