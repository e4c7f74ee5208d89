// The OpenSSL wrappers against published vectors (RFC 8439, 8032, 7748, 5869).
#include "zr/crypto/primitives.hpp"

#include <gtest/gtest.h>

#include "hex.hpp"

namespace zr::crypto {
namespace {

using testing::array_from_hex;
using testing::from_hex;

// The text is 114 bytes long, so the sealed form below is 130 bytes: ciphertext of equal length
// followed by the 16-byte tag, which stands on the last line of the literal.
const std::string_view kRfc8439Plaintext =
    "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
    "sunscreen would be it.";
const char* kRfc8439Sealed =
    "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b"
    "1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
    "3ff4def08e4b7a9de576d26586cec64b6116"
    "1ae10b594f09e26a7e902ecbd0600691";

// Default member initializers decode the vector, so declaring an AeadVector is enough to get the
// key, nonce and associated data that belong to the sealed bytes above.
struct AeadVector {
  Key32 key = array_from_hex<32>("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  Nonce12 nonce = array_from_hex<12>("070000004041424344454647");
  Bytes aad = from_hex("50515253c0c1c2c3c4c5c6c7");
};

TEST(Aead, SealsAndOpensTheRfc8439Vector) {
  const AeadVector v;
  Bytes sealed;
  aead_seal(v.key, v.nonce, v.aad, as_bytes(kRfc8439Plaintext), sealed);
  EXPECT_EQ(sealed, from_hex(kRfc8439Sealed));
  Bytes opened;
  ASSERT_TRUE(aead_open(v.key, v.nonce, v.aad, sealed, opened));
  EXPECT_EQ(to_string(opened), kRfc8439Plaintext);
}

TEST(Aead, OneContextAlternatesBetweenSealingAndOpening) {
  // The reusable context switches direction per message; each result must equal a fresh one's.
  const AeadVector v;
  AeadCipher cipher(v.key);
  const Bytes expected = from_hex(kRfc8439Sealed);
  for (int round = 0; round < 3; ++round) {
    // seal_to and open_to write through a bare pointer, so the caller sizes the buffer: message
    // plus tag for sealing, message alone for opening.
    Bytes sealed(kRfc8439Plaintext.size() + kAeadTagSize);
    cipher.seal_to(v.nonce, v.aad, as_bytes(kRfc8439Plaintext), sealed.data());
    EXPECT_EQ(sealed, expected);
    Bytes opened(kRfc8439Plaintext.size());
    ASSERT_TRUE(cipher.open_to(v.nonce, v.aad, sealed, opened.data()));
    EXPECT_EQ(to_string(opened), kRfc8439Plaintext);
    // One changed ciphertext bit must make opening fail. The next round then shows that a failed
    // open leaves the context usable.
    sealed[0] ^= 1;
    EXPECT_FALSE(cipher.open_to(v.nonce, v.aad, sealed, opened.data()));
  }
  // The copy is made after a failed open and must still seal correctly under the same key.
  AeadCipher copy(cipher);
  Bytes sealed(kRfc8439Plaintext.size() + kAeadTagSize);
  copy.seal_to(v.nonce, v.aad, as_bytes(kRfc8439Plaintext), sealed.data());
  EXPECT_EQ(sealed, expected);
}

TEST(Aead, RefusesTamperingAndShortInput) {
  const AeadVector v;
  const Bytes sealed = from_hex(kRfc8439Sealed);
  struct Case {
    const char* name;
    Bytes input;
    Bytes aad;
    Nonce12 nonce;
  };
  // The tag comes last, so this changes the tag and leaves the ciphertext intact.
  Bytes flipped_tag = sealed;
  flipped_tag.back() ^= 0x80;
  Nonce12 other_nonce = v.nonce;
  other_nonce[11] ^= 1;
  const std::vector<Case> cases = {
      {"flipped tag bit", flipped_tag, v.aad, v.nonce},
      {"other associated data", sealed, {}, v.nonce},
      {"other nonce", sealed, v.aad, other_nonce},
      {"shorter than a tag", Bytes(15, 0), v.aad, v.nonce},
      {"empty", {}, v.aad, v.nonce},
  };
  for (const Case& c : cases) {
    // The output starts with old content, so finding it empty proves that a refusal clears the
    // buffer and the caller cannot mistake stale bytes for plaintext. The 15-byte case is one
    // short of a tag, where subtracting the tag size without a check would wrap around.
    Bytes out{1, 2, 3};
    EXPECT_FALSE(aead_open(v.key, c.nonce, c.aad, c.input, out)) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
}

TEST(Ed25519, MatchesRfc8032FirstVector) {
  const Key32 seed = array_from_hex<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const Key32 public_key = ed25519_public_key(seed);
  EXPECT_EQ(public_key, array_from_hex<32>("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
  // Ed25519 signatures are deterministic, so the result can be compared byte for byte with the
  // published one for the empty message.
  const Signature64 sig = ed25519_sign(seed, {});
  EXPECT_EQ(sig, array_from_hex<64>("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590"
                                    "a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
  EXPECT_TRUE(ed25519_verify(public_key, {}, sig));

  const Bytes message{'x'};
  EXPECT_FALSE(ed25519_verify(public_key, message, sig));
  // A truncated signature has to be refused by its length, before 64 bytes are read from it.
  EXPECT_FALSE(ed25519_verify(public_key, {}, ByteView(sig).first(63)));
}

TEST(Ed25519, RefusesASignatureWhoseScalarIsNotReduced) {
  // S + L verifies the same equation as S; the RFC 8032 check refuses S >= L.
  const Key32 seed = array_from_hex<32>("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  Signature64 sig = ed25519_sign(seed, {});
  // The group order L in little-endian form, the same byte order as S in the second half of the
  // signature.
  const Bytes order = from_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  unsigned carry = 0;
  // Adds L to S byte by byte, starting from the least significant. A sum of 0x101 stores 0x01 and
  // carries 1 into the next byte.
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = sig[32 + i] + order[i] + carry;
    sig[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  // S is below L, and L is just over 2^252, so the sum fits in 32 bytes. A lost carry would turn
  // this into a different number and the test would no longer cover S + L.
  ASSERT_EQ(carry, 0u);
  EXPECT_FALSE(ed25519_verify(ed25519_public_key(seed), {}, sig));
}

TEST(Ed25519, SmallOrderPublicKeyIsAcceptedByThePlainCheck) {
  // With the neutral point as public key and as commitment and S = 0, [S]B = R + [k]A holds for
  // every message. OpenSSL's verify is the plain RFC 8032 check and accepts it: there is no
  // small-order test. (Trust rests on the peer key deriving to the expected device ID.)
  Key32 neutral{};
  // A point is encoded as its little-endian y with the sign of x in the top bit. The neutral point
  // (0, 1) is therefore a 1 followed by zeros, and the first half of the signature below repeats
  // it.
  neutral[0] = 1;
  Signature64 sig{};
  sig[0] = 1;
  // The message changes k, but any multiple of the neutral point is again the neutral point, so
  // the equation holds for both.
  for (const std::string_view message : {"", "any message at all"}) {
    EXPECT_TRUE(ed25519_verify(neutral, as_bytes(message), sig)) << message;
  }
}

TEST(Ed25519, RefusesAPublicKeyOffTheCurve) {
  // y = 2 has no x on the curve.
  Key32 bad{};
  bad[0] = 2;
  const Signature64 sig{};
  EXPECT_FALSE(ed25519_verify(bad, {}, sig));
}

TEST(X25519, MatchesRfc7748Vector) {
  const Key32 alice = array_from_hex<32>("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const Key32 bob = array_from_hex<32>("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  EXPECT_EQ(x25519_public_key(alice),
            array_from_hex<32>("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
  const Key32 shared = array_from_hex<32>("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  // Each side combines its own secret with the other's public key, and both orders must reach the
  // same value.
  EXPECT_EQ(x25519(alice, x25519_public_key(bob)), shared);
  EXPECT_EQ(x25519(bob, x25519_public_key(alice)), shared);
}

TEST(X25519, RefusesLowOrderPeerKeys) {
  // Any secret will do: X25519 clamps the scalar to a multiple of 8, which sends all of these
  // points to zero. The last two entries are at or above p and are reduced before use, so
  // comparing raw bytes with 0 and 1 alone would miss them.
  const Key32 secret = random_array<32>();
  const char* low_order[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",  // order 2 (u = 0)
      "0100000000000000000000000000000000000000000000000000000000000000",  // order 4 (u = 1)
      "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",  // order 8
      "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",  // order 8
      "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 1, order 2
      "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p, i.e. u = 0
      "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p + 1, i.e. u = 1
  };
  for (const char* hex : low_order) {
    // The wrapper reports the all-zero result as nullopt, so a caller has to handle the refusal
    // before it can use a secret.
    EXPECT_EQ(x25519(secret, array_from_hex<32>(hex)), std::nullopt) << hex;
  }
}

TEST(Hkdf, MatchesRfc5869Vectors) {
  // Both cases use the same input key material, 22 bytes of 0x0b.
  const Bytes ikm(22, 0x0b);
  struct Case {
    const char* name;
    Bytes salt;
    Bytes info;
    const char* prk;
    const char* okm_first_32;
  };
  const Case cases[] = {
      {"case 1", from_hex("000102030405060708090a0b0c"), from_hex("f0f1f2f3f4f5f6f7f8f9"),
       "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"},
      {"case 3 (empty salt and info)", {}, {},
       "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"},
  };
  for (const Case& c : cases) {
    const Digest32 prk = hkdf_extract(c.salt, ikm);
    EXPECT_EQ(prk, array_from_hex<32>(c.prk)) << c.name;
    // The published output is 42 bytes long. HKDF produces it in 32-byte blocks, so the first 32
    // bytes are exactly the first block and can be compared alone.
    EXPECT_EQ(hkdf_expand32(prk, c.info), array_from_hex<32>(c.okm_first_32)) << c.name;
    // Extract is HMAC keyed with the salt.
    EXPECT_EQ(hmac_sha256(c.salt, ikm), prk) << c.name;
  }
}

TEST(Sha256, HashesTheEmptyInput) {
  EXPECT_EQ(sha256({}), array_from_hex<32>("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

TEST(Random, FillsAndDiffers) {
  // Two honest 32-byte draws match with probability 2^-256, so equality means the buffer was not
  // filled with fresh random bytes.
  EXPECT_NE(random_array<32>(), random_array<32>());
  Bytes empty;
  random_bytes(empty);  // nothing to fill, nothing to fail
}

TEST(Wipe, ZeroesTheBytes) {
  // Random content makes sure there is something to erase; a key that began as zeros would pass
  // without any wiping.
  Key32 secret = random_array<32>();
  wipe(secret);
  EXPECT_EQ(secret, Key32{});
}

}  // namespace
}  // namespace zr::crypto
