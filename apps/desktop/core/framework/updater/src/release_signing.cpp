/*
 * Creates release keys, writes and reads their text form, and signs artifacts with them. Both
 * signing paths end in one helper that signs the message, then signs that signature together with
 * the trusted comment. The prehashed path signs the BLAKE2b-512 digest in place of the artifact,
 * and the flag stored in the signature tells the verifier which of the two was signed.
 */
#include "zr/framework/updater/release_signing.hpp"

#include <cstring>

#include "zr/base/base64.hpp"

namespace zr::framework::updater {
namespace {

constexpr std::string_view kSecretComment = "untrusted comment: release secret key";

// Binds the trusted comment to this signature: the signed message is the 64 signature bytes
// followed by the comment. Both must be set before the call, and changing either later breaks the
// global signature. The untrusted comment is not covered.
void sign_global(const SecretKey& key, Signature& s) {
  Bytes message(s.signature.begin(), s.signature.end());
  message.insert(message.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  s.global_signature = crypto::ed25519_sign(key.seed, message);
}

Signature make(const SecretKey& key, bool prehashed, ByteView message, std::string trusted_comment) {
  Signature s;
  s.prehashed = prehashed;
  s.key_id = key.key_id;
  s.signature = crypto::ed25519_sign(key.seed, message);
  s.untrusted_comment = "signature from release secret key";
  s.trusted_comment = std::move(trusted_comment);
  sign_global(key, s);
  return s;
}

}  // namespace

PublicKey SecretKey::public_key() const { return PublicKey{key_id, crypto::ed25519_public_key(seed)}; }

// The key id is random and not derived from the seed, so it cannot be recomputed and has to be
// stored beside it.
SecretKey generate_secret_key() {
  SecretKey key;
  crypto::random_bytes(key.key_id);
  crypto::random_bytes(key.seed);
  return key;
}

// The second line is base64 of 42 bytes: the tag "Ed", an 8-byte key id and a 32-byte seed. The
// raw copy is wiped once it is encoded.
std::string secret_key_text(const SecretKey& key) {
  Bytes raw = {'E', 'd'};
  raw.insert(raw.end(), key.key_id.begin(), key.key_id.end());
  raw.insert(raw.end(), key.seed.begin(), key.seed.end());
  std::string text = std::string(kSecretComment) + "\n" + base64::encode(raw) + "\n";
  crypto::wipe(raw);
  return text;
}

Result<SecretKey> read_secret_key_text(std::string_view text) {
  const auto nl = text.find('\n');
  if (nl == std::string_view::npos || !text.starts_with("untrusted comment: ")) return fail("arquivo de chave secreta inválido");
  std::string_view line = text.substr(nl + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  auto raw = base64::decode(line);
  // The size test comes first because the index reads and both copies below rely on exactly 42
  // bytes: id at 2 to 9, seed at 10 to 41.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return fail("arquivo de chave secreta inválido");
  SecretKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, key.key_id.size());
  std::memcpy(key.seed.data(), raw->data() + 10, key.seed.size());
  crypto::wipe(*raw);
  return key;
}

std::string public_key_comment(const KeyId& key_id) { return "release public key " + to_hex(key_id); }

// Encodes the whole two-line key text once more, giving a single line that read_public_key can
// undo.
std::string public_key_setting(const PublicKey& key) {
  return base64::encode(as_bytes(public_key_text(key, public_key_comment(key.key_id))));
}

Signature sign_artifact(const SecretKey& key, ByteView artifact, std::string trusted_comment, bool prehashed) {
  if (!prehashed) return make(key, false, artifact, std::move(trusted_comment));
  Blake2bHasher hasher;
  hasher.update(artifact);
  return sign_digest(key, hasher.finish(), std::move(trusted_comment));
}

// For callers that already hold the digest, for example from hashing an artifact in pieces. The
// digest must be BLAKE2b-512 of the whole artifact, or verification fails.
Signature sign_digest(const SecretKey& key, const Blake2b512& digest, std::string trusted_comment) {
  return make(key, true, ByteView(digest.data(), digest.size()), std::move(trusted_comment));
}

}  // namespace zr::framework::updater
