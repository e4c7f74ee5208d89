/*
 * Exercises the two-message handshake in which host and viewer sign an ephemeral key with their
 * identity, exchange it as a Hello, and derive a pair of direction-specific session keys.
 * handshake_start yields a state, its public half travels as a Hello, and handshake_finish
 * consumes the state together with the peer's identity key and Hello. The tests fix the signed
 * byte layout, recompute the key derivation by hand, and then alter one part of a Hello at a time
 * to see it refused. Because finishing wipes the ephemeral secret, whatever a test needs from a
 * state has to be taken beforehand.
 */
#include "zr/crypto/handshake.hpp"

#include <gtest/gtest.h>

#include "hex.hpp"

namespace zr::crypto {
namespace {

using testing::array_from_hex;

const std::string_view kSessionId = "0123456789abcdef0123456789abcdef";
const std::string_view kOtherSessionId = "fedcba9876543210fedcba9876543210";

// Builds what the peer would receive: the fixed 64-byte signature becomes a variable-length Bytes,
// which is why a Hello can carry a signature of the wrong length. Call it before the state is
// moved into handshake_finish.
protocol::Hello hello_of(const HandshakeState& state) {
  return protocol::Hello{state.eph_pub, Bytes(state.signature.begin(), state.signature.end())};
}

// A host and a viewer, each with its own identity, about to handshake over one session ID.
struct Pair {
  // Member order matters: the two states below are initialized from these identities, and members
  // are initialized in declaration order.
  Identity host_id = Identity::from_secret(random_array<32>());
  Identity viewer_id = Identity::from_secret(random_array<32>());
  HandshakeState host = handshake_start(host_id, as_bytes(kSessionId), Role::host);
  HandshakeState viewer = handshake_start(viewer_id, as_bytes(kSessionId), Role::viewer);
};

// The layout is 16 label bytes, 32 session ID bytes, 1 role byte and 32 key bytes, 81 in all,
// which puts the role at offset 48 and the key at 49. With an empty session ID the total falls to
// 49 and the role moves to offset 16. The role bytes are 0 for host and 1 for viewer; changing
// them would invalidate signatures between peers.
TEST(Handshake, TranscriptLayout) {
  Key32 eph{};
  eph.fill(0xab);
  const Bytes transcript = handshake_transcript(as_bytes(kSessionId), Role::viewer, eph);
  ASSERT_EQ(transcript.size(), 81u);
  EXPECT_EQ(to_string(ByteView(transcript).first(16)), kTranscriptLabel);
  EXPECT_EQ(to_string(ByteView(transcript).subspan(16, 32)), kSessionId);
  EXPECT_EQ(transcript[48], 1);
  EXPECT_EQ(Bytes(transcript.begin() + 49, transcript.end()), Bytes(32, 0xab));
  EXPECT_EQ(handshake_transcript({}, Role::host, eph).size(), 49u);
  EXPECT_EQ(handshake_transcript({}, Role::host, eph)[16], 0);
}

TEST(Handshake, OwnAndPeerTranscriptsDifferOnlyInRoleAndEphemeralKey) {
  Pair p;
  const Bytes host_t = handshake_transcript(as_bytes(kSessionId), Role::host, p.host.eph_pub);
  const Bytes viewer_t = handshake_transcript(as_bytes(kSessionId), Role::viewer, p.viewer.eph_pub);
  ASSERT_EQ(host_t.size(), 81u);
  ASSERT_EQ(viewer_t.size(), 81u);
  // The first 48 bytes are label and session ID, which both sides share. The role byte at 48 is
  // what stops one side's signature from being replayed as the other's.
  for (std::size_t i = 0; i < 48; ++i) ASSERT_EQ(host_t[i], viewer_t[i]) << i;
  EXPECT_NE(host_t[48], viewer_t[48]);
  EXPECT_NE(Bytes(host_t.begin() + 49, host_t.end()), Bytes(viewer_t.begin() + 49, viewer_t.end()));
  // The state signs exactly this transcript.
  EXPECT_TRUE(ed25519_verify(p.host_id.public_key(), host_t, p.host.signature));
  EXPECT_EQ(x25519_public_key(p.host.eph_secret), p.host.eph_pub);
  EXPECT_EQ(p.host.context, Bytes(kSessionId.begin(), kSessionId.end()));
}

TEST(Handshake, BothSidesDeriveCrossedKeys) {
  Pair p;
  // Hellos and expected keys are computed before either finish call, since those calls consume the
  // states and wipe the secrets needed here.
  const protocol::Hello host_hello = hello_of(p.host);
  const protocol::Hello viewer_hello = hello_of(p.viewer);
  // The derivation itself, step by step: HKDF over the X25519 secret, salt = the session ID.
  const Digest32 prk = hkdf_extract(as_bytes(kSessionId), x25519(p.host.eph_secret, p.viewer.eph_pub).value());
  const Key32 host_to_viewer = hkdf_expand32(prk, as_bytes(kHostToViewerLabel));
  const Key32 viewer_to_host = hkdf_expand32(prk, as_bytes(kViewerToHostLabel));

  auto host_keys = handshake_finish(std::move(p.host), p.viewer_id.public_key(), viewer_hello);
  auto viewer_keys = handshake_finish(std::move(p.viewer), p.host_id.public_key(), host_hello);
  ASSERT_TRUE(host_keys.ok());
  ASSERT_TRUE(viewer_keys.ok());
  // The host sends with the host-to-viewer key and the viewer receives with it; the other key runs
  // the opposite way. If both sides took the same key for sending, neither could open the other's
  // messages.
  EXPECT_EQ(host_keys->send_key, host_to_viewer);
  EXPECT_EQ(host_keys->recv_key, viewer_to_host);
  EXPECT_EQ(host_keys->send_key, viewer_keys->recv_key);
  EXPECT_EQ(viewer_keys->send_key, host_keys->recv_key);
  EXPECT_NE(host_keys->send_key, host_keys->recv_key);
  EXPECT_EQ(host_keys->send_counter, 0u);
  EXPECT_EQ(host_keys->recv_counter, 0u);
  EXPECT_EQ(viewer_keys->send_counter, 0u);
  EXPECT_EQ(viewer_keys->recv_counter, 0u);

  // The keys carry a session: each side opens what the other seals.
  ChannelKey host_send(host_keys->send_key, host_keys->send_counter);
  ChannelKey viewer_recv(viewer_keys->recv_key, viewer_keys->recv_counter);
  ChannelKey viewer_send(viewer_keys->send_key, viewer_keys->send_counter);
  ChannelKey host_recv(host_keys->recv_key, host_keys->recv_counter);
  const Bytes ping{'p', 'i', 'n', 'g'};
  // Opening works because the sealing and opening ends hold the same key and start at the same
  // counter, 0.
  EXPECT_EQ(viewer_recv.open(host_send.seal(ping)).value(), ping);
  EXPECT_EQ(host_recv.open(viewer_send.seal(ping)).value(), ping);
}

// Both pairs use the same session ID, hence the same HKDF salt and labels, so the difference in
// keys has to come from the fresh ephemeral secrets.
TEST(Handshake, KeysAreNewForEverySession) {
  Pair a;
  Pair b;
  const protocol::Hello a_viewer = hello_of(a.viewer);
  const protocol::Hello b_viewer = hello_of(b.viewer);
  auto ka = handshake_finish(std::move(a.host), a.viewer_id.public_key(), a_viewer);
  auto kb = handshake_finish(std::move(b.host), b.viewer_id.public_key(), b_viewer);
  ASSERT_TRUE(ka.ok() && kb.ok());
  EXPECT_NE(ka->send_key, kb->send_key);
}

TEST(Handshake, FinishWipesTheEphemeralSecretOfTheMovedState) {
  Pair p;
  const protocol::Hello viewer_hello = hello_of(p.viewer);
  // The reference keeps the moved-from object in view. Moving a std::array copies its bytes, so
  // the secret would remain in the source unless it were wiped explicitly.
  HandshakeState& original = p.host;
  ASSERT_TRUE(handshake_finish(std::move(p.host), p.viewer_id.public_key(), viewer_hello).ok());
  EXPECT_EQ(original.eph_secret, Key32{});
}

// Signs a viewer Hello the way a peer would, letting each case bend one part of it.
protocol::Hello forged_viewer_hello(const Identity& signer, std::string_view session, Role role, const Key32& eph) {
  // The Hello carries the same ephemeral key that was signed, so a refusal comes from the signer,
  // session or role passed in, or from the key itself, and not from a mismatch between the two.
  const Signature64 sig = signer.sign(handshake_transcript(as_bytes(session), role, eph));
  return protocol::Hello{eph, Bytes(sig.begin(), sig.end())};
}

TEST(Handshake, RefusesEveryBadHello) {
  Pair p;
  const Identity stranger = Identity::from_secret(random_array<32>());
  // Reusing the viewer's real ephemeral key keeps the forged cases identical to the genuine Hello
  // in everything but the signature.
  const Key32 eph = p.viewer.eph_pub;
  const protocol::Hello genuine = hello_of(p.viewer);

  protocol::Hello short_sig = genuine;
  short_sig.signature.pop_back();
  protocol::Hello long_sig = genuine;
  long_sig.signature.push_back(0);
  protocol::Hello flipped_sig = genuine;
  flipped_sig.signature[10] ^= 0x04;
  protocol::Hello swapped_eph = genuine;
  // The signature still covers the old ephemeral key. Accepting this Hello would let a relay
  // substitute its own key and share the session secret.
  swapped_eph.eph_pub = x25519_public_key(random_array<32>());

  struct Case {
    const char* name;
    protocol::Hello hello;
  };
  const Case cases[] = {
      {"signed by another identity", forged_viewer_hello(stranger, kSessionId, Role::viewer, eph)},
      {"signed for another session", forged_viewer_hello(p.viewer_id, kOtherSessionId, Role::viewer, eph)},
      {"signed with the receiver's role", forged_viewer_hello(p.viewer_id, kSessionId, Role::host, eph)},
      {"63-byte signature", short_sig},
      {"65-byte signature", long_sig},
      {"empty signature", protocol::Hello{eph, {}}},
      {"flipped signature bit", flipped_sig},
      {"ephemeral key other than the signed one", swapped_eph},
  };
  for (const Case& c : cases) {
    // Finishing consumes the state, so each case needs a new one. A viewer's Hello does not depend
    // on the host's ephemeral key, which is why the same Hello can be tried against any host state
    // of this session.
    HandshakeState host = handshake_start(p.host_id, as_bytes(kSessionId), Role::host);
    auto keys = handshake_finish(std::move(host), p.viewer_id.public_key(), c.hello);
    ASSERT_FALSE(keys.ok()) << c.name;
    EXPECT_EQ(keys.error(), CryptoError::bad_signature) << c.name;
    EXPECT_EQ(crypto_error_text(keys.error()), "assinatura do par inválida") << c.name;
  }
  // The genuine hello still goes through, so each refusal above is down to its one change.
  EXPECT_TRUE(handshake_finish(std::move(p.host), p.viewer_id.public_key(), genuine).ok());
}

TEST(Handshake, RefusesALowOrderEphemeralKeyEvenWhenProperlySigned) {
  // A peer that sends a low-order ephemeral key forces an all-zero X25519 result, which would
  // make the session keys computable by anyone. The signature is valid; the handshake still fails.
  Pair p;
  const char* low_order[] = {
      "0000000000000000000000000000000000000000000000000000000000000000",
      "0100000000000000000000000000000000000000000000000000000000000000",
      "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
  };
  // The Hello is signed by the expected identity for the right session and role, so signature
  // checking passes and the refusal has to come from the X25519 step. It is reported with the same
  // bad_signature error as a failed signature.
  for (const char* hex : low_order) {
    const protocol::Hello hello = forged_viewer_hello(p.viewer_id, kSessionId, Role::viewer, array_from_hex<32>(hex));
    HandshakeState host = handshake_start(p.host_id, as_bytes(kSessionId), Role::host);
    auto keys = handshake_finish(std::move(host), p.viewer_id.public_key(), hello);
    ASSERT_FALSE(keys.ok()) << hex;
    EXPECT_EQ(keys.error(), CryptoError::bad_signature) << hex;
  }
}

TEST(Handshake, LabelsAreFixedAsciiConstants) {
  for (std::string_view label : {kTranscriptLabel, kHostToViewerLabel, kViewerToHostLabel}) {
    // The accepted range is 0x21 to 0x7e, printable ASCII without the space.
    for (char c : label) EXPECT_TRUE(c > 0x20 && c < 0x7f) << label;
  }
  EXPECT_EQ(kTranscriptLabel.size(), 16u);
  EXPECT_EQ(kHostToViewerLabel.size(), 12u);
  EXPECT_EQ(kViewerToHostLabel.size(), 12u);
  // The labels are the sole difference between the two HKDF expansions; equal labels would give
  // both directions the same key.
  EXPECT_NE(kHostToViewerLabel, kViewerToHostLabel);
}

}  // namespace
}  // namespace zr::crypto
