#pragma once
// The session handshake. Each side draws an ephemeral X25519 key, signs
//
//   transcript label (16) | context | role byte (1) | ephemeral public key (32)
//
// with its identity key and sends both in its Hello. The receiver checks the signature against
// the peer key it expects, for the opposite role, then both derive the two direction keys
// from the X25519 secret with HKDF-SHA256 (salt = context).
#include <cstdint>
#include <string_view>

#include "zr/base/bytes.hpp"
#include "zr/base/result.hpp"
#include "zr/crypto/channel.hpp"
#include "zr/crypto/identity.hpp"
#include "zr/crypto/primitives.hpp"
#include "zr/protocol/hello.hpp"

namespace zr::crypto {

enum class Role : std::uint8_t {
  host = 0,
  viewer = 1,
};

// The protocol's fixed labels; every installation must use the same bytes.
inline constexpr std::string_view kTranscriptLabel = "zavel-remote-hs1";
inline constexpr std::string_view kHostToViewerLabel = "zr-h2v-key01";
inline constexpr std::string_view kViewerToHostLabel = "zr-v2h-key01";
static_assert(kTranscriptLabel.size() == 16);
static_assert(kHostToViewerLabel.size() == 12 && kViewerToHostLabel.size() == 12);
static_assert(kHostToViewerLabel != kViewerToHostLabel);

// One side's handshake between start and finish. Move-only; the ephemeral secret is wiped
// when the state is destroyed or moved from.
struct HandshakeState {
  Bytes context;
  Signature64 signature{};
  Key32 eph_pub{};
  Key32 eph_secret{};
  Role role = Role::host;

  HandshakeState() = default;
  HandshakeState(HandshakeState&& other) noexcept;
  HandshakeState& operator=(HandshakeState&& other) noexcept;
  HandshakeState(const HandshakeState&) = delete;
  HandshakeState& operator=(const HandshakeState&) = delete;
  ~HandshakeState();
};

struct SessionKeys {
  Key32 send_key{};
  Key32 recv_key{};
  std::uint64_t send_counter = 0;
  std::uint64_t recv_counter = 0;
};

// 49 + context.size() bytes.
Bytes handshake_transcript(ByteView context, Role role, const Key32& eph_pub);

// Draws the ephemeral key and signs this side's transcript. The caller sends
// Hello{eph_pub, signature}.
HandshakeState handshake_start(const Identity& identity, ByteView context, Role own_role);

// Checks the peer's Hello against the expected peer key and derives the session keys. The only
// error is bad_signature: a signature that is not 64 bytes or does not verify, or a peer
// ephemeral key of low order (its X25519 result would be all zeros, so the keys would be public).
Result<SessionKeys, CryptoError> handshake_finish(HandshakeState state, const Key32& peer_public_key,
                                                  const protocol::Hello& peer_hello);

}  // namespace zr::crypto
