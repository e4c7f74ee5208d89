/*
 * Agrees on two session keys through an X25519 exchange whose ephemeral public keys are signed
 * with Ed25519 identities. handshake_start makes the ephemeral pair and signs a transcript of it;
 * handshake_finish rebuilds the peer's transcript, checks its signature and derives one key per
 * direction. Both sides must use the same context bytes, since these enter the signature and the
 * key derivation alike.
 */
#include "zr/crypto/handshake.hpp"

#include <algorithm>
#include <optional>

namespace zr::crypto {

HandshakeState::HandshakeState(HandshakeState&& other) noexcept
    : context(std::move(other.context)),
      signature(other.signature),
      eph_pub(other.eph_pub),
      eph_secret(other.eph_secret),
      role(other.role) {
  // Moving an array copies it, so the secret left behind in the source has to be cleared.
  wipe(other.eph_secret);
}

HandshakeState& HandshakeState::operator=(HandshakeState&& other) noexcept {
  if (this != &other) {
    context = std::move(other.context);
    signature = other.signature;
    eph_pub = other.eph_pub;
    eph_secret = other.eph_secret;
    role = other.role;
    wipe(other.eph_secret);
  }
  return *this;
}

HandshakeState::~HandshakeState() { wipe(eph_secret); }

// The context is the one part that varies in length, so the layout needs no length prefix.
Bytes handshake_transcript(ByteView context, Role role, const Key32& eph_pub) {
  Bytes out(kTranscriptLabel.size() + context.size() + 1 + eph_pub.size());
  auto at = std::copy(kTranscriptLabel.begin(), kTranscriptLabel.end(), out.begin());
  at = std::copy(context.begin(), context.end(), at);
  *at++ = static_cast<std::uint8_t>(role);
  std::copy(eph_pub.begin(), eph_pub.end(), at);
  return out;
}

HandshakeState handshake_start(const Identity& identity, ByteView context, Role own_role) {
  HandshakeState state;
  state.context.assign(context.begin(), context.end());
  state.role = own_role;
  state.eph_secret = random_array<32>();
  state.eph_pub = x25519_public_key(state.eph_secret);
  state.signature = identity.sign(handshake_transcript(context, own_role, state.eph_pub));
  return state;
}

Result<SessionKeys, CryptoError> handshake_finish(HandshakeState state, const Key32& peer_public_key,
                                                  const protocol::Hello& peer_hello) {
  // `state` is a by-value parameter: its destructor wipes the ephemeral secret on every return.
  if (peer_hello.signature.size() != 64) return fail(CryptoError::bad_signature);

  // Flipping the lowest bit gives the other role, which the peer must have signed under; a
  // signature made for our own role does not verify.
  const Role peer_role = static_cast<Role>(static_cast<std::uint8_t>(state.role) ^ 1u);
  const Bytes transcript = handshake_transcript(state.context, peer_role, peer_hello.eph_pub);
  if (!ed25519_verify(peer_public_key, transcript, peer_hello.signature)) {
    return fail(CryptoError::bad_signature);
  }

  // A low-order peer key gives an all-zero secret that anyone can compute: refused.
  std::optional<Key32> shared = x25519(state.eph_secret, peer_hello.eph_pub);
  if (!shared) return fail(CryptoError::bad_signature);

  Digest32 prk = hkdf_extract(state.context, *shared);
  wipe(*shared);
  Key32 host_to_viewer = hkdf_expand32(prk, as_bytes(kHostToViewerLabel));
  Key32 viewer_to_host = hkdf_expand32(prk, as_bytes(kViewerToHostLabel));
  wipe(prk);

  SessionKeys keys;
  const bool host = state.role == Role::host;
  // Both sides derive the same two keys and assign them crosswise: what the host sends with, the
  // viewer receives with.
  keys.send_key = host ? host_to_viewer : viewer_to_host;
  keys.recv_key = host ? viewer_to_host : host_to_viewer;
  wipe(host_to_viewer);
  wipe(viewer_to_host);
  return keys;
}

}  // namespace zr::crypto
