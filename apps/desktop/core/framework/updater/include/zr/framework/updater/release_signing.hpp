#pragma once
// The signing side of release signatures, for the release tool and the tests: key pairs and
// their files, and signatures over artifacts.
#include <string>
#include <string_view>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/framework/updater/signature.hpp"

namespace zr::framework::updater {

struct SecretKey {
  KeyId key_id{};
  crypto::Key32 seed{};  // the Ed25519 secret
  PublicKey public_key() const;
};

SecretKey generate_secret_key();

// "untrusted comment: release secret key\n" then Base64("Ed" | key id | seed). The file holds a
// secret: the tool writes it 0600 and keeps it out of the repository.
std::string secret_key_text(const SecretKey& key);
Result<SecretKey> read_secret_key_text(std::string_view text);

// The comment our public keys carry, and the key text as the configuration holds it (Base64 of
// the two-line text).
std::string public_key_comment(const KeyId& key_id);
std::string public_key_setting(const PublicKey& key);

// Hash-then-sign ("ED") unless `prehashed` is false; the trusted comment is bound by the global
// signature.
Signature sign_artifact(const SecretKey& key, ByteView artifact, std::string trusted_comment, bool prehashed = true);
Signature sign_digest(const SecretKey& key, const Blake2b512& digest, std::string trusted_comment);

}  // namespace zr::framework::updater
