/*
 * Reads and writes the text forms of public keys and signatures, and checks an artifact against
 * them. A setting or signature arrives as base64 of a short text, whose own lines carry base64 of
 * fixed-size records. Verification requires the right algorithm, a matching key id, a valid
 * signature over the artifact or its BLAKE2b-512 digest, and a valid global signature over that
 * signature plus the trusted comment. The hasher lets a digest be built in pieces before it is
 * checked.
 */
#include "zr/framework/updater/signature.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "zr/base/base64.hpp"

namespace zr::framework::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kMaxText = 8192;  // a signature or key text is a few hundred bytes

// Lines split at "\n", each without a trailing "\r"; one final line break is allowed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  for (;;) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) return lines;
    text.remove_prefix(nl + 1);
  }
}

Failure<Error> encoding() { return fail(std::string(kInvalidEncoding)); }

std::optional<std::string_view> after_prefix(std::string_view line, std::string_view prefix) {
  if (!line.starts_with(prefix)) return std::nullopt;
  return line.substr(prefix.size());
}

// The caller must have checked the size of `from`: offset + N bytes are assumed to be there.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const Bytes& from, std::size_t offset) {
  std::memcpy(out.data(), from.data() + offset, N);
}

std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Rebuilds the message that was signed, signature bytes then trusted comment, in that order. Until
// this passes, the trusted comment is only unchecked input.
Status check_global(const PublicKey& key, const Signature& signature) {
  Bytes message(signature.signature.begin(), signature.signature.end());
  message.insert(message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!crypto::ed25519_verify(key.key, message, signature.global_signature)) return fail(std::string(kVerificationFailed));
  return {};
}

// Gives a wrong key its own error in place of a plain verification failure. The id is only a
// label: a match proves nothing without the signature checks that follow.
Status check_key_id(const PublicKey& key, const Signature& signature) {
  if (key.key_id != signature.key_id) return fail(std::string(kDifferentKey));
  return {};
}

}  // namespace

Result<PublicKey> read_public_key_text(std::string_view text) {
  if (text.size() > kMaxText) return encoding();
  const auto lines = split_lines(text);
  if (lines.size() != 2 || !after_prefix(lines[0], kUntrusted)) return encoding();
  const auto raw = base64::decode(lines[1]);
  // 42 bytes are a 2-byte tag, an 8-byte key id and a 32-byte key, hence the offsets 2 and 10
  // below.
  if (!raw || raw->size() != 42) return encoding();
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return fail(std::string(kUnsupportedAlgorithm));
  PublicKey key;
  copy_into(key.key_id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

Result<PublicKey> read_public_key(std::string_view base64_text) {
  // The limit applies to the encoded text before it is decoded, which bounds the work and memory
  // spent on oversized input.
  if (base64_text.size() > kMaxText) return fail(std::string(kKeyNotBase64));
  const auto text = base64::decode(base64_text);
  if (!text) return fail(std::string(kKeyNotBase64));
  return read_public_key_text(as_text(*text));
}

Result<Signature> read_signature_text(std::string_view text) {
  if (text.size() > kMaxText) return encoding();
  const auto lines = split_lines(text);
  if (lines.size() != 4) return encoding();
  const auto untrusted = after_prefix(lines[0], kUntrusted);
  const auto trusted = after_prefix(lines[2], kTrusted);
  if (!untrusted || !trusted) return encoding();
  const auto raw = base64::decode(lines[1]);
  const auto global = base64::decode(lines[3]);
  // 74 bytes are the tag, the 8-byte key id and the 64-byte signature. The global signature stands
  // alone on its line, with no tag or id.
  if (!raw || raw->size() != 74 || !global || global->size() != 64) return encoding();
  Signature out;
  if ((*raw)[0] != 'E') return fail(std::string(kUnsupportedAlgorithm));
  // "ED" marks a signature over the BLAKE2b-512 digest and "Ed" one over the artifact itself. This
  // flag later decides which verify function accepts the signature.
  if ((*raw)[1] == 'D') {
    out.prehashed = true;
  } else if ((*raw)[1] == 'd') {
    out.prehashed = false;
  } else {
    return fail(std::string(kUnsupportedAlgorithm));
  }
  copy_into(out.key_id, *raw, 2);
  copy_into(out.signature, *raw, 10);
  copy_into(out.global_signature, *global, 0);
  // The comments are copied because the views point into the input text, which is a temporary when
  // read_signature is the caller.
  out.untrusted_comment = std::string(*untrusted);
  out.trusted_comment = std::string(*trusted);
  return out;
}

Result<Signature> read_signature(std::string_view base64_text) {
  if (base64_text.size() > kMaxText) return fail(std::string(kSignatureNotBase64));
  const auto text = base64::decode(base64_text);
  if (!text) return fail(std::string(kSignatureNotBase64));
  return read_signature_text(as_text(*text));
}

// The tag is "Ed" for either kind of signature, since prehashing is a property of the signature
// and not of the key. The comment must hold no line break, or the text no longer has the two lines
// the reader expects.
std::string public_key_text(const PublicKey& key, std::string_view comment) {
  Bytes raw = {'E', 'd'};
  raw.insert(raw.end(), key.key_id.begin(), key.key_id.end());
  raw.insert(raw.end(), key.key.begin(), key.key.end());
  return std::string(kUntrusted) + std::string(comment) + "\n" + base64::encode(raw) + "\n";
}

// Writes the four lines that read_signature_text expects. A line break inside either comment would
// add a line and make the result unreadable.
std::string signature_text(const Signature& s) {
  Bytes raw = {'E', static_cast<std::uint8_t>(s.prehashed ? 'D' : 'd')};
  raw.insert(raw.end(), s.key_id.begin(), s.key_id.end());
  raw.insert(raw.end(), s.signature.begin(), s.signature.end());
  return std::string(kUntrusted) + s.untrusted_comment + "\n" + base64::encode(raw) + "\n" + std::string(kTrusted) +
         s.trusted_comment + "\n" + base64::encode(ByteView(s.global_signature.data(), s.global_signature.size())) + "\n";
}

Blake2bHasher::Blake2bHasher() : ctx_(EVP_MD_CTX_new()) {
  auto* ctx = static_cast<EVP_MD_CTX*>(ctx_);
  // A constructor has no Result to return, so failing to set up the digest ends the process.
  if (!ctx || EVP_DigestInit_ex(ctx, EVP_blake2b512(), nullptr) != 1) std::abort();
}

Blake2bHasher::~Blake2bHasher() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Blake2bHasher::update(ByteView piece) {
  if (!piece.empty()) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), piece.data(), piece.size());
}

// Ends the digest, so call it once, after the last update; the context is not set up again for
// another message.
Blake2b512 Blake2bHasher::finish() {
  Blake2b512 out{};
  unsigned int size = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out.data(), &size);
  return out;
}

// Takes the digest rather than the artifact, so the caller must have computed it over the very
// bytes it goes on to use. A signature over the whole artifact is refused here, so the two kinds
// are never mixed.
Status verify_prehashed(const PublicKey& key, const Signature& signature, const Blake2b512& digest) {
  if (!signature.prehashed) return fail(std::string(kUnsupportedAlgorithm));
  if (auto s = check_key_id(key, signature); !s) return s;
  if (!crypto::ed25519_verify(key.key, ByteView(digest.data(), digest.size()), signature.signature)) {
    return fail(std::string(kVerificationFailed));
  }
  return check_global(key, signature);
}

Status verify_whole(const PublicKey& key, const Signature& signature, ByteView artifact) {
  if (signature.prehashed) return fail(std::string(kUnsupportedAlgorithm));
  if (auto s = check_key_id(key, signature); !s) return s;
  if (!crypto::ed25519_verify(key.key, artifact, signature.signature)) return fail(std::string(kVerificationFailed));
  return check_global(key, signature);
}

// Follows the kind the signature declares, hashing the artifact only for a prehashed one. The
// whole artifact must be in memory.
Status verify_bytes(const PublicKey& key, const Signature& signature, ByteView artifact) {
  if (!signature.prehashed) return verify_whole(key, signature, artifact);
  Blake2bHasher hasher;
  hasher.update(artifact);
  return verify_prehashed(key, signature, hasher.finish());
}

}  // namespace zr::framework::updater
