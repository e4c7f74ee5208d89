#pragma once
// The peer's long-term Ed25519 public key as it arrives in text (a lookup answer, a session
// request): standard Base64 of 32 bytes that must encode a point of the curve.
#include <string_view>

#include "zr/base/result.hpp"
#include "zr/crypto/primitives.hpp"

namespace zr::session {

// "chave pública inválida" for text that is not strict Base64 or not a curve point;
// "chave pública com tamanho errado" when the bytes are not exactly 32.
Result<crypto::Key32> parse_peer_public_key(std::string_view text);

// True when the 32 bytes are the RFC 8032 encoding of a point of Ed25519 (canonical y below
// p, x recoverable, and no sign bit on x = 0).
bool is_ed25519_point(const crypto::Key32& encoded);

}  // namespace zr::session
